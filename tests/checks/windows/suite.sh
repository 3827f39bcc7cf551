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
if ! ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --output-junit "$junit"; then
    unstarted=$(/usr/bin/python3 - "$junit" <<'PYTHON'
import re, sys, xml.etree.ElementTree as tree
cases = tree.parse(sys.argv[1]).getroot().iter("testcase")
failed = [case for case in cases if case.get("status") == "fail"]
unstarted = [case.get("name") for case in failed if not (case.findtext("system-out") or "").strip()]
if len(unstarted) < len(failed):
    sys.exit(1)
print("|".join(map(re.escape, unstarted)))
PYTHON
) || fail "tests failed under Wine after they had started"
    echo "under Wine, the tests that Wine did not start run once more: $unstarted"
    ctest --test-dir "$build" --output-on-failure -R "^($unstarted)\$"
fi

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
