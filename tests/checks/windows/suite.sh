# Part of tests/checks/windows-check.sh, sourced by it: the GoogleTest suite under Wine.

echo "== the test suite under Wine"
new_wine_prefix tests
export WINEPATH=$(windows_dll_path "$build")
# One program alone first: parallel first starts in a new prefix were seen to
# stall for minutes.
timeout 300 "$wine" "$build/tests/test_readers.exe" --gtest_list_tests >/dev/null
# Wine now and then fails to start a test program at all (it ends at once and
# prints nothing, not even the test's first line; seen once in a cold run).
# Those tests alone run once more, named in the log; a test that printed
# anything and failed fails the check.
junit="$session_dir/suite.xml"
suite_tests="$root/tests/checks/windows/suite_tests.py"
if ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --no-tests=error --output-junit "$junit"; then
    unstarted=$(/usr/bin/python3 "$suite_tests" unstarted "$junit") || fail "tests failed under Wine"
    echo "under Wine, the tests that Wine did not start run once more: $unstarted"
    ctest --test-dir "$build" --output-on-failure --no-tests=error -R "^($unstarted)\$"
fi
# ctest learns a program's tests by running it under Wine: one that prints no
# list then drops out unseen, so the tests run are compared with the Linux
# build's, name by name.
[[ -f $root/build/CTestTestfile.cmake ]] || fail "the Linux build in $root/build, whose tests the suite is compared with, is missing"
ctest --test-dir "$root/build" --show-only=json-v1 >"$session_dir/linux-tests.json" 2>/dev/null
ran=$(/usr/bin/python3 "$suite_tests" compare "$junit" "$session_dir/linux-tests.json") ||
    fail "the suite under Wine did not run the tests the Windows build has"
echo "ok: under Wine the suite ran its $ran tests, those of the Linux build but for the platforms' own"

# Wine gives a console only to a program started from a terminal, so the
# suite's console test skips under ctest; on a pseudo-terminal it must pass.
report="$session_dir/console-test.xml"
timeout 300 script -qec "$wine '$build/tests/test_diagnostics.exe' \
    --gtest_filter='Diagnostics.Console*' --gtest_output='xml:$(windows_path "$report")'" /dev/null >/dev/null ||
    fail "the console test failed on a terminal: $(cat "$report" 2>/dev/null)"
grep -q '<testsuites tests="1" failures="0" disabled="0" errors="0"' "$report" && ! grep -q '<skipped' "$report" ||
    fail "the console test did not pass on a terminal: $(cat "$report")"
echo "ok: a diagnostic line written to a console at code pages 850, 1252 and 65001 reads back with its accents"
unset WINEPATH
