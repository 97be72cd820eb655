# Plug-ins in the real program: on fresh settings the login as demo brings the DEMO package
# with the progress window; the tree opens its screens: the customer search on a worker, the
# field pointed at, the audit log the server refuses, the server's time, the price list
# downloaded and a file uploaded; Exit unloads the package and ends the program cleanly; the
# next start finds everything up to date and downloads nothing.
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

# The DEMO screens from the tree (rows of the tree in the main window's coordinates).
main_window="Kestrune Demo Ltd. - Quillon Windows Client"
open_from_tree() { # row-y caption
    e2e_wait_window "$main_window"
    e2e_click 60 "$1"
    e2e_wait_window "$2 - Quillon Windows Client"
}
open_from_tree 104 Customers
customers="Customers - Quillon Windows Client"
# Enter searches (the wait window shows while the worker asks the server).
e2e_key Return
e2e_wait "the customer search" sh -c "grep -q ListCustomers '$E2E_STATE/server/requests.log'"
sleep 0.5
e2e_shot 10_customers "$customers"
# One letter: the field is pointed at with a warning, and nothing is asked.
e2e_type x
e2e_key Return
e2e_wait_window "Warning"
e2e_shot 11_customers_warning
e2e_key Return
e2e_wait_gone "Warning"
# The audit log: the server refuses it to demo.
e2e_wait_window "$customers"
e2e_click 424 22
e2e_wait_window "Error"
e2e_shot 12_audit_refused
e2e_key Return
e2e_wait_gone "Error"
e2e_requests | grep -q '"operation":"CheckScreenRights"' || e2e_fail "the audit log was not checked"
e2e_wait_window "$customers"
e2e_key alt+F4
e2e_wait_gone "$customers"

open_from_tree 122 Orders
orders="Orders - Quillon Windows Client"
e2e_click 67 88 # the server's time, through the module's own client
e2e_wait "the server's time" sh -c "grep -q GetServerTime '$E2E_STATE/server/requests.log'"
e2e_click 87 122 # the price list
e2e_wait_window "Download price-list.csv"
e2e_shot 20_download_question
e2e_key Return # Save
e2e_wait_window "Save As"
e2e_shot 21_save_dialog
e2e_key ctrl+a
e2e_type "$E2E_STATE/price-list.csv"
e2e_key Return
e2e_wait "the price list" test -s "$E2E_STATE/price-list.csv"
cmp -s "$E2E_STATE/price-list.csv" "$E2E_STATE/server/files/price-list.csv" ||
    e2e_fail "the downloaded price list differs from the server's"

# A file sent to the server with the upload window.
printf 'Umsatz;Januar\r\n%.0s' $(seq 4000) >"$E2E_STATE/report-march.csv"
e2e_wait_window "$orders"
e2e_click 245 122
e2e_wait_window "Upload a file..."
e2e_type "$E2E_STATE/report-march.csv"
e2e_key Return
e2e_wait "the upload" cmp -s "$E2E_STATE/report-march.csv" "$E2E_STATE/server/files/uploads/report-march.csv"
e2e_wait_window "$orders"
sleep 0.3
e2e_shot 22_orders "$orders"
e2e_key alt+F4
e2e_wait_gone "$orders"

open_from_tree 141 "Reports – Übersicht"
e2e_shot 30_reports "Reports – Übersicht - Quillon Windows Client"
e2e_key alt+F4
e2e_wait_gone "Reports – Übersicht - Quillon Windows Client"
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
