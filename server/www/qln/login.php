<?php
// Login address of an installation: login.php?DB_KEY=key. With "wsdl" in the query it answers
// the login service's WSDL for that database; otherwise the browser login page.
declare(strict_types=1);
require_once QLN_LIB . '/login_service.php';

$key = (string)($_GET['DB_KEY'] ?? '');
qln_log_arg('DB_KEY', $key, $key);
$known = qln_db_key_from_query();
if (array_key_exists('wsdl', $_GET)) {
    header('Content-Type: text/xml; charset=utf-8');
    echo qln_wsdl(qln_login_service(),
        qln_base_url() . 'common/soap/scripts/authorize.php' . ($key !== '' ? '?DB_KEY=' . rawurlencode($key) : ''));
    return;
}
header('Content-Type: text/html; charset=utf-8');
?>
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Quillon – Login</title>
<link rel="stylesheet" href="common/style.css"></head>
<body>
<h1>Quillon</h1>
<?php if ($key === ''): ?>
<p class="error">No database key was given. Use an address of the form login.php?DB_KEY=key.</p>
<?php elseif ($known === null): ?>
<p class="error">Unknown database key “<?= h($key) ?>”.</p>
<?php else: ?>
<p>Database: <b><?= h($known['title']) ?></b></p>
<p>Log in with the Quillon Windows Client: enter this server's address and the database key
<b><?= h($key) ?></b> in its login screen.</p>
<?php endif ?>
</body></html>
