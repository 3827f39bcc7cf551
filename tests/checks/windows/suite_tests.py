"""What the suite under Wine ran, read from ctest's JUnit report; used by suite.sh.

  suite_tests.py unstarted REPORT
      prints the failed tests that printed nothing, as one ctest -R pattern;
      fails when no test failed or one that printed something did.
  suite_tests.py compare REPORT LINUX_LIST
      fails, naming them, when the tests run are not those the Windows build
      must have: LINUX_LIST (ctest --show-only=json-v1 of the Linux build) with
      its Linux-only tests left out and the Windows-only ones added.
"""
import json
import re
import sys
import xml.etree.ElementTree as tree

# Programs built only on Linux: Windows has no icecast2, and KWin's palette and the notification service on D-Bus are Linux's.
LINUX_ONLY_PROGRAMS = {"test_icecast_server", "test_kwin_palette", "test_notifications"}
# Tests that are no GoogleTest program's (the desktop file and metainfo validators).
LINUX_ONLY_COMMANDS = {"desktop-file-validate", "appstreamcli"}
# GoogleTest tests compiled for one of the two only (#ifdef _WIN32, #ifndef _WIN32, #ifdef __linux__).
LINUX_ONLY_TESTS = {
    "SaveSettings.FailedWriteKeepsTheOldFileAndIsReportedEachTime",
    "SaveSettings.FailedWriteInPlaceKeepsTheOldFile",
    "SaveSettings.KilledSaverInPlaceNeverLeavesEmptyFile",
    "SaveSettings.LinkedFileIsWrittenAndTheLinkKept",
    "WindowSystem.ProgramWithoutADisplaySaysSoAndEndsWithOne",
    "HistoryFile.FileLockedByAnotherProgramFailsWithinAboutASecond",
    "HistoryFile.FullDiskFailsAndKeepsWhatWasCommitted",
    "HistoryFile.AMonitorWhoseFileWasReplacedOpensThePathAgain",
    "HistoryFile.ADamagedIndexPageIsSalvagedAndBothMonitorsKeepOneFile",
    "HistoryChart.FoldedRangeTakesOffAirNowFromTheWindow",
    "HistoryChart.AxisTopAndPeakLabelSpeakOfTheFollowedStream",
}
WINDOWS_ONLY_TESTS = {
    "Diagnostics.OutputHandleSetAfterStartGetsTheLine",
    "Diagnostics.ConsoleShowsTheLineWhateverItsCodePage",
}


def test_cases(report):
    return list(tree.parse(report).getroot().iter("testcase"))


def unstarted(report):
    failed = [case for case in test_cases(report) if case.get("status") == "fail"]
    if not failed:
        sys.exit("ctest failed, but no test did: " + ", ".join(case.get("name") for case in test_cases(report)))
    started = [case.get("name") for case in failed if (case.findtext("system-out") or "").strip()]
    if started:
        sys.exit("tests failed after they had started: " + ", ".join(started))
    print("|".join(re.escape(case.get("name")) for case in failed))


def expected_on_windows(linux_list):
    expected = set()
    for test in json.load(open(linux_list))["tests"]:
        program = re.sub(r"\.exe$", "", test["command"][0].rsplit("/", 1)[-1])
        if program not in LINUX_ONLY_PROGRAMS | LINUX_ONLY_COMMANDS and test["name"] not in LINUX_ONLY_TESTS:
            expected.add(test["name"])
    return expected | WINDOWS_ONLY_TESTS


def compare(report, linux_list):
    ran = {case.get("name") for case in test_cases(report)}
    expected = expected_on_windows(linux_list)
    if not ran:
        sys.exit("no test ran")
    missing, unexpected = sorted(expected - ran), sorted(ran - expected)
    if missing:
        print(f"{len(missing)} of the {len(expected)} tests did not run: " + ", ".join(missing), file=sys.stderr)
    if unexpected:
        print(f"{len(unexpected)} tests ran that the Linux build has not, nor the Windows-only list: "
              + ", ".join(unexpected), file=sys.stderr)
    if missing or unexpected:
        sys.exit(1)
    print(len(ran))


if __name__ == "__main__":
    {"unstarted": unstarted, "compare": compare}[sys.argv[1]](*sys.argv[2:])
