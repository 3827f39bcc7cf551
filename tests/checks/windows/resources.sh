# Part of tests/checks/windows-check.sh, sourced by it: the program's resources, notices and
# signatures.

echo "== the program's resources and notices"
/usr/bin/python3 - "$build/$name/stats.exe" <<'PYTHON' || fail "stats.exe's resources are not as they should be"
import struct, sys
import pefile
pe = pefile.PE(sys.argv[1])
assert pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"], "not a GUI program"
strings = {}
for info in pe.FileInfo:
    for entry in info:
        for table in getattr(entry, "StringTable", []):
            strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
expected = {"CompanyName": "QUENTOVA", "ProductName": "Monitor Streaming QUENTOVA"}
for key, value in expected.items():
    assert strings.get(key) == value, f"{key}: {strings.get(key)!r}"
assert strings.get("FileDescription") and "QUENTOVA" in strings.get("LegalCopyright", ""), strings
groups = [entry for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries
          if entry.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"]]
data = groups[0].directory.entries[0].directory.entries[0].data.struct
group = pe.get_data(data.OffsetToData, data.Size)
count = struct.unpack_from("<HHH", group)[2]
sizes = sorted(group[6 + 14 * index] or 256 for index in range(count))
assert sizes == [16, 24, 32, 48, 64, 128, 256], sizes
print(f"ok: stats.exe is a GUI program with its version information and an icon of {sizes} px")
PYTHON
for notice in LICENSE.txt licenses/Qt.txt licenses/Qt-LGPL-3.0.txt licenses/GPL-3.0.txt licenses/Qt-third-party.txt \
    licenses/Qt-translations.txt licenses/qtbase-gdi-font-without-outlines.patch licenses/qtbase-no-direct2d-platform.patch licenses/curl.txt licenses/SQLite.txt licenses/nlohmann-json.txt \
    licenses/MinGW-GCC-runtime.txt licenses/MinGW-w64-runtime.txt; do
    unzip -l "$build/$name.zip" "$name/$notice" >/dev/null || fail "the zip lacks $notice"
done
for piece in "(zlib)" PCRE2 HarfBuzz "Freetype 2" LibPNG; do
    grep -qF "$piece" "$build/$name/licenses/Qt-third-party.txt" || fail "Qt's third-party notices lack $piece"
done
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$build/$name/licenses/MinGW-GCC-runtime.txt" ||
    fail "the MinGW runtime's notice lacks the GCC Runtime Library Exception"
echo "ok: the zip carries the notices of Qt, its third-party code, its translation, libcurl, SQLite, nlohmann-json and the MinGW runtime"

# Qt's Spanish translation, where stats.exe looks for it: a Qt translation
# file (its magic number) holding Qt's own "Cancel" in Spanish.
unzip -p "$build/$name.zip" "$name/translations/qtbase_es.qm" >"$session_dir/qtbase_es.qm" ||
    fail "the zip lacks translations/qtbase_es.qm"
/usr/bin/python3 - "$session_dir/qtbase_es.qm" <<'PYTHON' || fail "the zip's translations/qtbase_es.qm is not Qt's Spanish translation"
import sys
data = open(sys.argv[1], "rb").read()
assert data.startswith(bytes.fromhex("3cb86418caef9c95cd211cbf60a1bddd")), "not a Qt translation file"
assert "Cancelar".encode("utf-16-be") in data, "no Spanish Cancel"
PYTHON
grep -q "GPL Exception" "$build/$name/licenses/Qt-translations.txt" ||
    fail "the notice of Qt's translation lacks The Qt Company GPL Exception"
echo "ok: the zip carries Qt's Spanish translation in translations\\qtbase_es.qm, with its notice"

# With signing set up (the test command makes a throwaway certificate), each
# signed file must verify against the signer's certificate, read from the key
# file without its key.
signed=false
if [[ -n ${STATS_SIGN_PKCS12:-} && -n ${STATS_SIGN_PASSWORD_FILE:-} ]]; then
    signed=true
    openssl pkcs12 -in "$STATS_SIGN_PKCS12" -passin "file:$STATS_SIGN_PASSWORD_FILE" -nokeys -out "$session_dir/signer.pem"
fi
verify_signature() {
    osslsigncode verify -CAfile "$session_dir/signer.pem" -in "$1" >"$session_dir/verify.log" 2>&1 ||
        fail "the signature of $1 does not verify: $(tail -n 5 "$session_dir/verify.log")"
}
if $signed; then
    echo "== the signatures"
    verify_signature "$build/$name/stats.exe"
    unzip -q -o "$build/$name.zip" "$name/stats.exe" -d "$session_dir/zipped"
    verify_signature "$session_dir/zipped/$name/stats.exe"
    verify_signature "$build/quentova-stats-$version-setup.exe"
    echo "ok: stats.exe, in its folder and in the zip, and the installer are signed by the signing certificate"
else
    echo "skipped: the signatures, since STATS_SIGN_PKCS12 and STATS_SIGN_PASSWORD_FILE are not set (the test command sets them)"
fi

echo "== the installer"
