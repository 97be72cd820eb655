<?php
// Report of the login module: the users of the session user's company. Needs SID.
declare(strict_types=1);
require_once QLN_LIB . '/pages.php';

$user = qln_require_session();
if ($user === null) {
    return;
}
$company = qln_query_one('SELECT name FROM companies WHERE id = ?', [$user['company_id']]);
qln_page_begin('Users – ' . ($company['name'] ?? ''), $user['lang']);
echo '<table><tr><th>Login</th><th>Name</th><th>Language</th><th>Administrator</th></tr>';
foreach (qln_query('SELECT * FROM users WHERE company_id = ? ORDER BY login', [$user['company_id']]) as $u) {
    echo '<tr><td>', h($u['login']), '</td><td>', h($u['display_name']), '</td><td>', h($u['lang']),
        '</td><td>', $u['is_admin'] ? 'yes' : 'no', '</td></tr>';
}
echo '</table>';
echo '<p id="params">Parameters: ', h((string)($_SERVER['QUERY_STRING'] ?? '')), '</p>';
qln_page_end();
