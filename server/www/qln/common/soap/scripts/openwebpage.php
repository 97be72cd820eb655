<?php
// Web page of a screen that has no window in the client:
// openwebpage.php?SESSION_ID=sid&page=APP/SCR&. An expired session leads to expired.php.
declare(strict_types=1);
require_once QLN_LIB . '/pages.php';

$sid = (string)($_GET['SESSION_ID'] ?? '');
$page = (string)($_GET['page'] ?? '');
qln_log_arg('SESSION_ID', $sid, $sid);
qln_log_arg('page', $page, $page);
$user = qln_session_user($sid);
if ($user === null) {
    header('Location: ' . qln_base_url() . 'expired.php');
    http_response_code(302);
    return;
}
$lang = qln_lang_or_default($user['lang']);
$parts = explode('/', $page, 2);
$screen = count($parts) === 2
    ? qln_query_one('SELECT s.*, a.name AS app_name FROM screens s JOIN applications a ON a.id = s.app_id
                     WHERE s.app_id = ? AND s.scr_id = ?', $parts)
    : null;
if ($screen === null) {
    qln_page_error(404, 'Quillon', qln_msg($lang, 'no_screen', $parts[1] ?? $page, $parts[0]));
    return;
}
if (!qln_user_may_open($user, $screen['app_id'], $screen['scr_id'])) {
    qln_page_error(403, $screen['name'], qln_msg($lang, 'no_right', $screen['name']));
    return;
}
qln_page_begin($screen['app_name'] . ' – ' . $screen['name'], $lang);
// Page bodies come from the seed, which is trusted; {BASE} stands for the installation's address.
echo str_replace('{BASE}', h(qln_base_url()), $screen['page_html']);
echo '<p class="user">', h($user['display_name']), '</p>';
qln_page_end();
