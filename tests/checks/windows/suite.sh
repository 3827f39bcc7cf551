# Part of tests/checks/windows-check.sh, sourced by it: the GoogleTest suite under Wine.

echo "== the test suite under Wine"
new_wine_prefix tests
export WINEPATH=$(windows_dll_path "$build")
# One program alone first: parallel first starts in a new prefix were seen to
# stall for minutes.
"$wine" "$build/tests/test_readers.exe" --gtest_list_tests >/dev/null
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
unset WINEPATH
