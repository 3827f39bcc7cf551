#!/usr/bin/env bash
# Signs the Windows program or installer $1 in place with Authenticode, when
# STATS_SIGN_PKCS12 (a .p12 or .pfx file holding the key and certificate) and
# STATS_SIGN_PASSWORD_FILE (a file holding its password) are set; without them
# it does nothing. A timestamp server is asked only when STATS_SIGN_TIMESTAMP_URL
# is set; otherwise the signature carries SOURCE_DATE_EPOCH as its signing time,
# so that signing twice gives the same bytes.
set -euo pipefail
file=$1
[[ -n ${STATS_SIGN_PKCS12:-} && -n ${STATS_SIGN_PASSWORD_FILE:-} ]] || exit 0

options=(-pkcs12 "$STATS_SIGN_PKCS12" -readpass "$STATS_SIGN_PASSWORD_FILE" -h sha256 -n "Monitor Streaming QUENTOVA")
if [[ -n ${STATS_SIGN_TIMESTAMP_URL:-} ]]; then
    options+=(-ts "$STATS_SIGN_TIMESTAMP_URL")
else
    options+=(-time "$SOURCE_DATE_EPOCH")
fi
rm -f "$file.signed"
osslsigncode sign "${options[@]}" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
