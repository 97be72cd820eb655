<?php
// Front script of php's built-in server: maps /qln/... to server/www/qln/, runs PHP pages,
// serves other files, and writes one request-log line per request.
declare(strict_types=1);
const QLN_LIB = __DIR__;
require QLN_LIB . '/common.php';

$uri = $_SERVER['REQUEST_URI'] ?? '/';
$path = (string)parse_url($uri, PHP_URL_PATH);
// The start-up check of server/run: not a request of the system, so not logged.
if ($path === '/.qln-ping') {
    header('Content-Type: text/plain');
    echo (string)getenv('QLN_RUN_TOKEN');
    return true;
}
$GLOBALS['qln_log'] = [
    'time' => gmdate('Y-m-d\TH:i:s') . sprintf('.%03dZ', (int)(fmod(microtime(true), 1) * 1000)),
    'method' => $_SERVER['REQUEST_METHOD'] ?? '',
    'script' => '',
    'path' => $path,
    'query' => $_SERVER['QUERY_STRING'] ?? '',
    'soapAction' => isset($_SERVER['HTTP_SOAPACTION']) ? trim($_SERVER['HTTP_SOAPACTION'], " \t\"") : null,
    'operation' => null,
    'args' => [],
    'decoded' => [],
    'contentType' => $_SERVER['CONTENT_TYPE'] ?? ($_SERVER['HTTP_CONTENT_TYPE'] ?? ''),
    'bodySize' => (int)($_SERVER['CONTENT_LENGTH'] ?? 0),
    'userAgent' => $_SERVER['HTTP_USER_AGENT'] ?? '',
    'scheme' => ($_SERVER['HTTP_X_FORWARDED_PROTO'] ?? '') === 'https' ? 'https' : 'http',
];
// The answer stays in this buffer until the log line is written (shutdown functions run before
// php flushes it), so a client that has its answer finds the request in the log. Downloads
// write the line before they stream.
ob_start();
register_shutdown_function('qln_log_commit');

if ($path === '/' || $path === '/qln') {
    header('Location: /qln/');
    http_response_code(302);
    return true;
}
if (strncmp($path, '/qln/', 5) !== 0) {
    qln_plain_error(404, 'not found');
    return true;
}
$rel = rawurldecode(substr($path, 5));
$www = qln_www_dir();
$file = $rel === '' ? $www : qln_confine($www, '', $rel);
if ($file !== null && is_dir($file)) {
    $file = is_file($file . '/index.php') ? $file . '/index.php' : $file . '/index.html';
}
if ($file === null || !is_file($file) || basename($file)[0] === '.') {
    $GLOBALS['qln_log']['script'] = $rel;
    qln_plain_error(404, 'not found: /qln/' . $rel);
    return true;
}
$script = substr($file, strlen($www) + 1);
$GLOBALS['qln_log']['script'] = $script;

if (substr($file, -4) === '.php') {
    $_SERVER['SCRIPT_NAME'] = '/qln/' . $script;
    $_SERVER['PHP_SELF'] = '/qln/' . $script;
    $_SERVER['SCRIPT_FILENAME'] = $file;
    chdir(dirname($file));
    require $file;
    return true;
}

$types = ['html' => 'text/html; charset=utf-8', 'htm' => 'text/html; charset=utf-8', 'css' => 'text/css',
    'js' => 'text/javascript', 'gif' => 'image/gif', 'png' => 'image/png', 'jpg' => 'image/jpeg',
    'svg' => 'image/svg+xml', 'txt' => 'text/plain; charset=utf-8', 'xml' => 'text/xml', 'wsdl' => 'text/xml'];
$ext = strtolower(pathinfo($file, PATHINFO_EXTENSION));
header('Content-Type: ' . ($types[$ext] ?? 'application/octet-stream'));
header('Content-Length: ' . filesize($file));
readfile($file);
return true;
