// The fit and rewind rules of bAllocator, as group Bump.
#include "allocator/bAllocator.h"
#include "fixture/TestFixture.h"

#include <iostream>

TEST(Bump, BumpBasicTest) {
    std::cout << "Test 1 - basic allocation and deallocation: " << std::endl;
    bAllocator arena(64);
    int* x = arena.alloc<int>(4);
    TEST_CONDITION(x != nullptr, "Allocation Failed for 4 ints");
    arena.dealloc();
    arena.dealloc();  // nothing is live any more: must change nothing
}

TEST(Bump, BumpFullAllocationTest) {
    std::cout << "Test 2 - full allocation: " << std::endl;
    bAllocator arena(16);
    int* a = arena.alloc<int>(3);
    TEST_CONDITION(a != nullptr, "Failed to allocate 3 ints.");
    char* b = arena.alloc<char>(4);  // ends exactly at the end of the buffer
    TEST_CONDITION(b != nullptr, "Failed to allocate 4 int");
}

TEST(Bump, BumpMixedTypesTest) {
    std::cout << "Test 3 - mixed type allocation: " << std::endl;
    bAllocator arena(32);
    int* x = arena.alloc<int>(2);
    char* y = arena.alloc<char>(8);
    double* z = arena.alloc<double>(1);
    TEST_CONDITION(x != nullptr, "Failed to allocate 2 ints.");
    TEST_CONDITION(y != nullptr, "Failed to allocate 10 chars.");
    TEST_CONDITION(z != nullptr, "Failed to allocate double.");
}

TEST(Bump, BumpResetOnDeallocationTest) {
    std::cout << "Test 4 - reset when deallocated: " << std::endl;
    bAllocator arena(32);
    int* x = arena.alloc<int>(3);
    char* y = arena.alloc<char>(4);
    TEST_CONDITION(x != nullptr, "Failed to allocate 4 ints.");
    TEST_CONDITION(y != nullptr, "Failed to alllocate 6 chars.");
    arena.dealloc();
    arena.dealloc();
    int* z = arena.alloc<int>(6);  // 24 bytes: fits only after the rewind
    TEST_CONDITION(z != nullptr, "Allocator failed to reset.");
}

TEST(Bump, BumpOverCapacityTest) {
    std::cout << "Test 5 - Over capacity of allocation: " << std::endl;
    bAllocator arena(8);
    int* x = arena.alloc<int>(1);
    int* y = arena.alloc<int>(1);  // ends exactly at the end of the buffer
    int* z = arena.alloc<int>(1);
    TEST_CONDITION(x != nullptr, "First allocation failure.");
    TEST_CONDITION(y != nullptr, "Second allocation failure.");
    TEST_CONDITION(z == nullptr, "Third allocation failure.");
}
