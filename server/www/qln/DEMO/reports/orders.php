<?php
// Report of the demo application: orders of a month (parameter month=YYYY-MM). Needs SID.
declare(strict_types=1);
require_once QLN_LIB . '/pages.php';

$user = qln_require_session();
if ($user === null) {
    return;
}
$month = (string)($_GET['month'] ?? gmdate('Y-m'));
qln_log_arg('month', $month, $month);
if (!preg_match('/^\d{4}-\d{2}$/', $month)) {
    qln_page_error(400, 'Orders', 'month must have the form YYYY-MM');
    return;
}
qln_page_begin('Orders ' . $month, $user['lang']);
echo '<table><tr><th>No.</th><th>Customer</th><th>Amount</th></tr>';
$customers = ['Kestrune Demo Ltd.', 'Müller & Söhne', 'ООО «Северный ветер»', 'Café Olé'];
for ($i = 1; $i <= 8; $i++) {
    printf('<tr><td>%s-%03d</td><td>%s</td><td>%.2f</td></tr>', h($month), $i, h($customers[$i % 4]), $i * 37.5);
}
echo '</table>';
echo '<p id="params">Parameters: ', h((string)($_SERVER['QUERY_STRING'] ?? '')), '</p>';
qln_page_end();
