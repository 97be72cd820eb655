# The installed client (E2E_PROGRAM) against the reference server, which offers the DEMO
# package built outside the tree against the installed SDK (E2E_PLUGINS): the login brings
# the package, the tree opens its Customers screen (the client loads the package) and its
# search reaches the DEMO service; Exit ends the program cleanly.
: "${E2E_PLUGINS:?the folder with Plugins/DEMO/DEMO.bpl}"
e2e_start_server --plugins "$E2E_PLUGINS"
e2e_start_client

e2e_wait_window "Login Quillon Windows Client"
e2e_shot 01_login "Login Quillon Windows Client"
e2e_click 200 68
e2e_type demo
e2e_key Tab
e2e_type demo
e2e_key Tab
e2e_type demo
e2e_key Return
e2e_wait_window "Quillon Windows Client" # the server's login message
e2e_key Return
e2e_wait_gone "Login Quillon Windows Client"
e2e_wait_gone "Updating plug-ins"
e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"
e2e_shot 02_workspace
cmp -s "$E2E_STATE/data/Plugins/DEMO/DEMO.bpl" "$E2E_PLUGINS/Plugins/DEMO/DEMO.bpl" ||
    e2e_fail "the package built against the SDK was not downloaded"

# Customers, the first screen of the Demo Application, opens from the tree.
e2e_click 70 106
e2e_wait_window "Customers - Quillon Windows Client"
e2e_key Tab space # Search
e2e_wait "the DEMO service" grep -q '"path":"/qln/DEMO/soap/demo.php' "$E2E_STATE/server/requests.log"
e2e_shot 03_customers
e2e_key alt+F4
e2e_wait_gone "Customers - Quillon Windows Client"

e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"
e2e_click 12 10
e2e_key Up Return
e2e_wait_window "Confirmation"
e2e_key alt+y
e2e_wait_client_exit 0
e2e_log "passed"
