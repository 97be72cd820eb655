<?php
// Shared helpers of the reference server: configuration, database, request log, wire encodings.
declare(strict_types=1);

function qln_data_dir(): string
{
    $dir = getenv('QLN_DATA_DIR');
    if ($dir === false || $dir === '') {
        throw new RuntimeException('QLN_DATA_DIR is not set');
    }
    return rtrim($dir, '/');
}

function qln_server_dir(): string
{
    return dirname(__DIR__);
}

function qln_www_dir(): string
{
    return qln_server_dir() . '/www/qln';
}

function qln_db(): PDO
{
    static $db = null;
    if ($db === null) {
        $db = new PDO('sqlite:' . qln_data_dir() . '/qln.sqlite3');
        $db->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
        $db->setAttribute(PDO::ATTR_DEFAULT_FETCH_MODE, PDO::FETCH_ASSOC);
        $db->exec('PRAGMA busy_timeout = 10000');
        $db->exec('PRAGMA foreign_keys = ON');
    }
    return $db;
}

function qln_query(string $sql, array $args = []): array
{
    $st = qln_db()->prepare($sql);
    $st->execute($args);
    return $st->fetchAll();
}

function qln_query_one(string $sql, array $args = []): ?array
{
    $rows = qln_query($sql, $args);
    return $rows ? $rows[0] : null;
}

function qln_setting(string $name, string $default = ''): string
{
    $row = qln_query_one('SELECT value FROM settings WHERE name = ?', [$name]);
    return $row ? (string)$row['value'] : $default;
}

// ---- request log: one JSON line per request, written when the request ends ----

$GLOBALS['qln_log'] = [];

function qln_log_set(string $key, $value): void
{
    $GLOBALS['qln_log'][$key] = $value;
}

function qln_log_arg(string $name, $raw, $decoded = null): void
{
    $GLOBALS['qln_log']['args'][$name] = $raw;
    if ($decoded !== null) {
        $GLOBALS['qln_log']['decoded'][$name] = $decoded;
    }
}

// Writes the request's log line once; later calls do nothing.
function qln_log_commit(): void
{
    if (!empty($GLOBALS['qln_log_done']) || empty($GLOBALS['qln_log'])) {
        return;
    }
    $GLOBALS['qln_log_done'] = true;
    $log = $GLOBALS['qln_log'];
    foreach (['args', 'decoded'] as $k) {
        if (isset($log[$k]) && is_array($log[$k])) {
            $log[$k] = (object)$log[$k];
        }
    }
    $log['status'] = http_response_code() ?: 200;
    $err = error_get_last();
    if ($err !== null && in_array($err['type'], [E_ERROR, E_PARSE, E_CORE_ERROR, E_COMPILE_ERROR], true)) {
        $log['error'] = $err['message'];
        $log['status'] = 500;
    }
    qln_log_write($log);
}

function qln_log_write(array $entry): void
{
    $line = json_encode($entry, JSON_UNESCAPED_SLASHES | JSON_UNESCAPED_UNICODE
        | JSON_INVALID_UTF8_SUBSTITUTE | JSON_PARTIAL_OUTPUT_ON_ERROR) . "\n";
    $f = @fopen(qln_data_dir() . '/requests.log', 'ab');
    if ($f) {
        flock($f, LOCK_EX);
        fwrite($f, $line);
        flock($f, LOCK_UN);
        fclose($f);
    }
}

// ---- wire encodings ----

function b64(string $s): string
{
    return base64_encode($s);
}

// Strict decoding: a value that is not Base64 decodes to null, so callers can refuse it.
function unb64(?string $s): ?string
{
    if ($s === null) {
        return null;
    }
    $r = base64_decode(trim($s), true);
    return $r === false ? null : $r;
}

// ---- sessions, users ----

function qln_db_key_from_query(): ?array
{
    $key = $_GET['DB_KEY'] ?? null;
    if ($key === null || $key === '') {
        return null;
    }
    // Keys are typed by users; the letter case does not matter.
    return qln_query_one('SELECT * FROM db_keys WHERE db_key = ? COLLATE NOCASE', [(string)$key]);
}

// A session is valid until its expiry; the user behind it is returned, null otherwise.
function qln_session_user(?string $sid): ?array
{
    if ($sid === null || $sid === '') {
        return null;
    }
    $row = qln_query_one(
        'SELECT u.*, s.expires, s.db_key AS session_db_key FROM sessions s JOIN users u ON u.login = s.login
         WHERE s.sid = ? AND s.closed = 0', [$sid]);
    if ($row === null || (int)$row['expires'] < time()) {
        return null;
    }
    return $row;
}

function qln_lang_or_default(?string $lang): string
{
    $lang = strtolower((string)$lang);
    $row = qln_query_one('SELECT code FROM languages WHERE code = ?', [$lang]);
    return $row ? $row['code'] : 'eng';
}

function qln_text(string $lang, string $id): string
{
    $row = qln_query_one('SELECT text FROM strings WHERE lang = ? AND id = ?', [$lang, $id])
        ?? qln_query_one('SELECT text FROM strings WHERE lang = ? AND id = ?', ['eng', $id]);
    return $row ? $row['text'] : '';
}

// Server messages, kept in the string table under ids of the server's own ("srv." prefix).
function qln_msg(string $lang, string $id, string ...$args): string
{
    $t = qln_text($lang, 'srv.' . $id);
    return $args ? vsprintf($t, $args) : $t;
}

// Passwords are kept as a salted SHA-256 of the MD5 digest that the client sends.
function qln_password_hash(string $digest): string
{
    $salt = bin2hex(random_bytes(8));
    return 'sha256$' . $salt . '$' . hash('sha256', $salt . $digest);
}

function qln_password_matches(string $stored, string $digest): bool
{
    $parts = explode('$', $stored);
    return count($parts) === 3 && $parts[0] === 'sha256'
        && hash_equals($parts[2], hash('sha256', $parts[1] . $digest));
}

function h(string $s): string
{
    return htmlspecialchars($s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}

// ---- paths: everything a request names is confined to one folder ----

// Resolves $relative against $baseDir (a folder below $root) without touching the file
// system and returns the path, or null when it leaves $root or is malformed.
function qln_confine(string $root, string $baseRel, string $relative): ?string
{
    if ($relative === '' || strpos($relative, "\0") !== false) {
        return null;
    }
    $relative = str_replace('\\', '/', $relative);
    if ($relative[0] === '/' || preg_match('/^[A-Za-z]:/', $relative)) {
        return null;
    }
    $parts = [];
    foreach (explode('/', trim($baseRel, '/') . '/' . $relative) as $p) {
        if ($p === '' || $p === '.') {
            continue;
        }
        if ($p === '..') {
            if (!$parts) {
                return null;
            }
            array_pop($parts);
            continue;
        }
        $parts[] = $p;
    }
    if (!$parts) {
        return null;
    }
    $path = rtrim($root, '/') . '/' . implode('/', $parts);
    // A symbolic link inside the folder must not lead out of it either.
    $real = realpath($path);
    $realRoot = realpath($root);
    if ($real !== false && $realRoot !== false && strpos($real . '/', $realRoot . '/') !== 0) {
        return null;
    }
    return $path;
}

function qln_plain_error(int $status, string $text): void
{
    http_response_code($status);
    header('Content-Type: text/plain; charset=utf-8');
    echo $text, "\n";
}

// Streams a file in pieces so that big files never sit in memory.
// $rate (bytes per second, 0 for no limit) slows the transfer down, so that a demo or a test can
// watch a download in progress.
function qln_stream_file(string $path, string $suffix = '', int $rate = 0): void
{
    $f = fopen($path, 'rb');
    if ($f === false) {
        qln_plain_error(500, 'cannot open file');
        return;
    }
    $size = filesize($path);
    header('Content-Type: application/octet-stream');
    header('Content-Length: ' . ($size + strlen($suffix)));
    qln_log_set('responseSize', $size + strlen($suffix));
    qln_log_commit();
    while (ob_get_level() > 0) {
        ob_end_flush();
    }
    $start = microtime(true);
    $sent = 0;
    while (!feof($f)) {
        $chunk = fread($f, $rate > 0 ? max(1024, min(1 << 16, intdiv($rate, 10))) : 1 << 16);
        if ($chunk === false || $chunk === '') {
            break;
        }
        echo $chunk;
        flush();
        if (connection_aborted()) {
            break;
        }
        $sent += strlen($chunk);
        if ($rate > 0) {
            $ahead = $sent / $rate - (microtime(true) - $start);
            if ($ahead > 0) {
                usleep((int)($ahead * 1e6));
            }
        }
    }
    fclose($f);
    echo $suffix;
}
