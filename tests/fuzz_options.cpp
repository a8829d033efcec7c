// Linked into every fuzzer, so that each runs the same by hand as under CTest: the sanitizer
// reads these before its environment variables, which still override them one by one. Weak,
// so a fuzzer that needs options of its own defines these functions itself and wins.
//
// A failed malloc returns null instead of ending the run: refusing a size is the product's
// answer to test, not a finding. A finding of UBSan prints its stack.
extern "C" [[gnu::weak]] const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

extern "C" [[gnu::weak]] const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
