# Plug-in update of the real program: on fresh settings the login as demo brings the DEMO
# package with the progress window; the next start finds everything up to date and downloads
# nothing; Exit ends the program cleanly.
[ -f "$E2E_BUILD/server-plugins/Plugins/DEMO/DEMO.bpl" ] || e2e_fail "the DEMO package is not built"
e2e_start_server --plugins "$E2E_BUILD/server-plugins"
# Slow enough to see the window at work (the package is about 1 MB as a container).
e2e_server_setting plugin_download_rate 400000

login_as_demo() {
    e2e_wait_window "Login Quillon Windows Client"
    # The login name is remembered from the first start.
    e2e_key ctrl+a
    e2e_type demo
    e2e_key Tab
    e2e_type demo
    e2e_key Tab
    e2e_key ctrl+a
    e2e_type demo
    e2e_key Return
    e2e_wait_window "Quillon Windows Client" # the server's login message
    e2e_key Return
}

exit_client() {
    e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"
    e2e_click 12 10
    e2e_key Up Return
    e2e_wait_window "Confirmation"
    e2e_key alt+y
    e2e_wait_client_exit 0
}

e2e_start_client
login_as_demo
e2e_wait_window "Updating plug-ins"
sleep 0.5 # a moment into the download, for the picture
e2e_shot 01_update "Updating plug-ins"
e2e_shot 02_update_screen
e2e_wait_gone "Updating plug-ins"
e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"
e2e_shot 03_workspace

data="$E2E_STATE/data"
cmp -s "$data/Plugins/DEMO/DEMO.bpl" "$E2E_BUILD/server-plugins/Plugins/DEMO/DEMO.bpl" ||
    e2e_fail "the installed DEMO package differs from the built one"
grep -q "^1	Customers" "$data/Plugins/DEMO/DEMO.eng" || e2e_fail "DEMO's string table is missing"
[ -f "$data/localization.eng" ] || e2e_fail "the client's string table was not updated"
for what in plf_getClientFileInfo plf_getPlugins getplugin.php; do
    e2e_requests | grep -q "$what" || e2e_fail "no $what reached the server"
done
first=$(e2e_requests | grep -c getplugin.php)
checks=$(e2e_requests | grep -c plf_getPlugins)
exit_client

# The next start: everything is up to date, nothing is downloaded.
e2e_start_client
login_as_demo
e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"
[ "$(e2e_requests | grep -c plf_getPlugins)" -gt "$checks" ] || e2e_fail "the second start did not check the plug-ins"
[ "$(e2e_requests | grep -c getplugin.php)" -eq "$first" ] || e2e_fail "the second start downloaded again"
e2e_shot 04_second_start
exit_client
e2e_log "passed"
