<?php
// Changes to a data folder from the command line, for tests and the demo:
//   php admin.php DATA expire-sessions            every open session expires now
//   php admin.php DATA set-setting NAME VALUE     e.g. session_lifetime, client_build_date
//   php admin.php DATA set-password LOGIN PASSWORD
//   php admin.php DATA grant LOGIN APP SCR | revoke LOGIN APP SCR
declare(strict_types=1);
require __DIR__ . '/common.php';

[$self, $data, $command] = $argv + [null, null, null];
if ($data === null || $command === null || !is_file($data . '/qln.sqlite3')) {
    fwrite(STDERR, "usage: admin.php DATA_DIR COMMAND [ARGS] (DATA_DIR must hold a started server's data)\n");
    exit(2);
}
putenv('QLN_DATA_DIR=' . $data);
$args = array_slice($argv, 3);
$need = function (int $n) use ($args, $command) {
    if (count($args) !== $n) {
        fwrite(STDERR, "admin.php: $command takes $n arguments\n");
        exit(2);
    }
};
switch ($command) {
    case 'expire-sessions':
        $need(0);
        qln_query('UPDATE sessions SET expires = ? WHERE closed = 0', [time() - 1]);
        break;
    case 'set-setting':
        $need(2);
        qln_query('INSERT OR REPLACE INTO settings (name, value) VALUES (?, ?)', $args);
        break;
    case 'set-password':
        $need(2);
        qln_query('UPDATE users SET pwd_hash = ? WHERE login = ?',
            [qln_password_hash(strtoupper(md5($args[1]))), strtoupper($args[0])]);
        break;
    case 'grant':
        $need(3);
        qln_query('INSERT OR IGNORE INTO rights (login, app_id, scr_id) VALUES (?, ?, ?)',
            [strtoupper($args[0]), $args[1], $args[2]]);
        break;
    case 'revoke':
        $need(3);
        qln_query('DELETE FROM rights WHERE login = ? AND app_id = ? AND scr_id = ?', [strtoupper($args[0]), $args[1], $args[2]]);
        break;
    default:
        fwrite(STDERR, "admin.php: unknown command $command\n");
        exit(2);
}
