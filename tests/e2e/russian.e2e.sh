# A user whose language is Russian: the server's message, the workspace and About in Russian,
# and the exit question in Russian; the screenshots show whether the texts fit.
e2e_start_server
e2e_start_client

e2e_wait_window "Login Quillon Windows Client"
e2e_type ivan
e2e_key Tab
e2e_type ivan
e2e_key Tab
e2e_type north
e2e_key Return

e2e_wait_window "Quillon Windows Client"
e2e_shot 01_login_message
e2e_key Return
title="ООО «Северный ветер» - Quillon Windows Client"
e2e_wait_window "$title"
e2e_shot 02_workspace

e2e_click 12 10
e2e_shot 03_file_menu
e2e_key Right Up Return
e2e_wait_window "Quillon Windows Client 1.3"
e2e_shot 04_about "Quillon Windows Client 1.3"
e2e_key Return
e2e_wait_gone "Quillon Windows Client 1.3"

e2e_wait_window "$title"
e2e_click 12 10
e2e_key Up Return
e2e_wait_window "Подтверждение"
e2e_shot 05_exit_question
e2e_key Return # Yes is the default
e2e_wait_client_exit 0
e2e_log "passed"
