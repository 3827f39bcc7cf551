# Part of tests/checks/windows-check.sh, sourced by it: the installer, from a silent install to
# a silent uninstall.

new_wine_prefix installer
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QUENTOVA.MonitorStreaming'
registry_value() {
    timeout 300 "$wine" reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

timeout 300 "$wine" "$(windows_path "$build/quentova-stats-$version-setup.exe")" /S || fail "the silent install failed"
wine_settle
install_dir_windows="$(windows_variable LOCALAPPDATA)\\Programs\\$monitor_title"
install_dir=$(unix_path "$install_dir_windows")
settings_dir=$(unix_path "$(windows_variable APPDATA)\\QUENTOVA")
shortcut=$(unix_path "$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\$monitor_title.lnk")
diff -r "$build/$name" "$install_dir" --exclude=uninstall.exe >/dev/null || fail "the installed files differ from the zip's"
[ -s "$install_dir/translations/qtbase_es.qm" ] || fail "Qt's Spanish translation was not installed"
[ -e "$install_dir/uninstall.exe" ] || fail "no uninstaller was installed"
[ -e "$shortcut" ] || fail "no Start Menu shortcut"
[ -d "$settings_dir" ] || fail "the settings folder was not made"
[ "$(registry_value DisplayName)" = "$monitor_title" ] || fail "DisplayName is '$(registry_value DisplayName)'"
[ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion is '$(registry_value DisplayVersion)'"
[ "$(registry_value Publisher)" = "QUENTOVA" ] || fail "Publisher is '$(registry_value Publisher)'"
[[ $(registry_value DisplayIcon) == *'\stats.exe,0' ]] || fail "DisplayIcon is '$(registry_value DisplayIcon)'"
[[ $(registry_value UninstallString) == *'\uninstall.exe"' ]] || fail "UninstallString is '$(registry_value UninstallString)'"
echo "ok: a silent install puts the program, Qt's Spanish translation, its shortcut and its entry in Apps in place, for this user"
if $signed; then
    verify_signature "$install_dir/uninstall.exe"
    echo "ok: the uninstaller that the installer wrote is signed by the signing certificate"
fi

# Started from its shortcut, the program works in the settings folder.
printf '{"url": "127.0.0.1", "puerto": "%s", "tipo": "Icecast"}' "$status_port" >"$settings_dir/stats.json"
printf '%s' '{"icestats":{"source":{"listeners":27,"title":"Manu Chao"}}}' >"$session_dir/www/status-json.xsl"
timeout 300 "$wine" start /unix "$shortcut" >/dev/null 2>&1 || fail "the shortcut could not be started"
wait_until 60 window_mapped "$monitor_title" || fail "the shortcut opened no window"
sleep 2
wmctrl -c "$monitor_title"
wait_until 30 bash -c "! xwininfo -name '$monitor_title' >/dev/null 2>&1" || fail "the window did not close"
wine_settle
grep -q '"geometry"' "$settings_dir/stats.json" || fail "the program started from its shortcut did not save in $settings_dir"
[ ! -e "$install_dir/stats.json" ] || fail "the program wrote its settings in its own folder"
echo "ok: started from its shortcut, the program keeps stats.json in the settings folder"

timeout 300 "$wine" "$install_dir_windows\\uninstall.exe" /S || fail "the silent uninstall failed"
wait_until 60 test ! -e "$install_dir" || fail "the uninstaller left $(ls "$install_dir")"
wine_settle
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
[ -z "$(registry_value DisplayName)" ] || fail "the uninstaller left the entry in Apps"
[ -s "$settings_dir/stats.json" ] || fail "the uninstaller removed the settings"
echo "ok: a silent uninstall removes the program, its shortcut and its entry, and keeps the settings"
