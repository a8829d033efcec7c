#pragma once

// The five workloads of bump_perf. Each builds its own downBump, allocates from it and
// releases it before returning, so every run starts from a fresh arena. None lets an
// exception out.

// 1024-byte arena: 100 allocations of one int.
void smallBlockBench();
// 1 MiB arena: 100 allocations of one double.
void largeBlockBench();
// 1 MiB arena: 50 passes of one int, 16 doubles and 256 chars.
void mixedBlockBench();
// 1 MiB arena: 50 allocations of 64 ints, then one reset.
void allocateReset();
// 1024-byte arena: 16 chars at a time until the arena refuses (64 blocks, then the throw).
void stressTest();
