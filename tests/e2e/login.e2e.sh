# Start, the host windows, log in as demo with keys typed through the X server, the workspace
# window, About, and Exit with its confirmation (No first, then Yes).
e2e_start_server
e2e_start_client

e2e_wait_window "Login Quillon Windows Client"
e2e_shot 01_login "Login Quillon Windows Client"

# Host Setup (its accelerator S is also the SSL button's), then New with the keyboard.
e2e_click 74 308
e2e_wait_window "Quillon Host List"
e2e_shot 02_host_list "Quillon Host List"
e2e_key alt+n
e2e_wait_window "Quillon Host Settings"
e2e_key Return # both fields empty: refused, the labels turn red
e2e_wait_window "Error" # "Please fill required fields"
e2e_shot 03_host_settings_refused
e2e_key Return
e2e_wait_window "Quillon Host Settings"
e2e_type "second.example/qln" # the address field has the focus now
e2e_key shift+Tab
e2e_type "Second server"
e2e_shot 04_host_settings "Quillon Host Settings"
e2e_key Escape
e2e_wait_gone "Quillon Host Settings"
e2e_wait_window "Quillon Host List"
e2e_key Escape
e2e_wait_gone "Quillon Host List"

# Back on the login screen: into the login name field, then on with Tab.
e2e_wait_window "Login Quillon Windows Client"
e2e_click 200 68
e2e_type demo
e2e_key Tab
e2e_type demo
e2e_key Tab
e2e_type demo
e2e_shot 05_login_filled "Login Quillon Windows Client"
e2e_key Return

# The server's login message, then the workspace.
e2e_wait_window "Quillon Windows Client"
e2e_shot 06_login_message
e2e_key Return
e2e_wait_gone "Login Quillon Windows Client"
e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"
e2e_shot 07_workspace

# Help > About: the File menu, one menu to the right, its last item.
e2e_click 12 10
e2e_key Right Up Return
e2e_wait_window "Quillon Windows Client 1.3"
e2e_shot 08_about "Quillon Windows Client 1.3"
e2e_key Return
e2e_wait_gone "Quillon Windows Client 1.3"

# File > Exit, answered No: the program keeps running.
e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"
e2e_click 12 10
e2e_key Up Return
e2e_wait_window "Confirmation"
e2e_shot 09_exit_question
e2e_key alt+n
e2e_wait_gone "Confirmation"
e2e_client_running || e2e_fail "the client ended after No"
e2e_wait_window "Kestrune Demo Ltd. - Quillon Windows Client"

# And Yes ends it.
e2e_click 12 10
e2e_key Up Return
e2e_wait_window "Confirmation"
e2e_key alt+y
e2e_wait_client_exit 0

e2e_requests | grep -q '"operation":"UserAuthorize"' || e2e_fail "no UserAuthorize reached the server"
e2e_log "passed"
