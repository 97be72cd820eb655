<?php
// Small HTML pages of the server: screens without a window, help, reports.
declare(strict_types=1);
require_once __DIR__ . '/common.php';
require_once __DIR__ . '/soap.php';

function qln_page_begin(string $title, string $lang = 'eng'): void
{
    header('Content-Type: text/html; charset=utf-8');
    echo '<!DOCTYPE html>', "\n", '<html lang="', $lang === 'rus' ? 'ru' : 'en', '"><head><meta charset="utf-8">',
        '<title>', h($title), '</title><link rel="stylesheet" href="', h(qln_base_url()), 'common/style.css"></head>',
        "\n<body>\n<h1>", h($title), "</h1>\n";
}

function qln_page_end(): void
{
    echo "\n</body></html>\n";
}

function qln_page_error(int $status, string $title, string $text): void
{
    http_response_code($status);
    qln_page_begin($title);
    echo '<p class="error">', h($text), '</p>';
    qln_page_end();
}

// Reports and pages are opened with the session of InitSession: SID (or SESSION_ID) must name
// a live one. Answers the page itself and returns null when it does not.
function qln_require_session(string $param = 'SID'): ?array
{
    $sid = (string)($_GET[$param] ?? '');
    qln_log_arg($param, $sid, $sid);
    $user = qln_session_user($sid);
    if ($user === null) {
        qln_page_error(403, 'Quillon', $sid === '' ? 'No session was given.' : 'The session is unknown or has expired.');
        return null;
    }
    // A session belongs to the database it was opened for.
    $key = qln_db_key_from_query();
    if (isset($_GET['DB_KEY']) && ($key === null || $key['db_key'] !== $user['session_db_key'])) {
        qln_page_error(403, 'Quillon', 'The session belongs to another database.');
        return null;
    }
    return $user;
}

function qln_user_may_open(array $user, string $app, string $scr): bool
{
    return (bool)$user['is_admin'] || qln_query_one('SELECT 1 AS ok FROM rights WHERE login = ? AND app_id = ? AND scr_id = ?',
        [$user['login'], $app, $scr]) !== null;
}

// Help pages: index.php?page=NAME, NAME relative to common/help/<lang>/ and confined to the
// installation's pages; only HTML files are shown.
function qln_help_page(string $lang): void
{
    $page = (string)($_GET['page'] ?? '');
    qln_log_arg('page', $page, $page);
    $www = qln_www_dir();
    $file = qln_confine($www, 'common/help/' . $lang, $page === '' ? 'whatisqln.htm' : $page);
    if ($file === null || !preg_match('/\.html?$/i', $file)) {
        qln_page_error(403, 'Help', 'This help page cannot be shown.');
        return;
    }
    if (!is_file($file)) {
        qln_page_error(404, 'Help', 'There is no help page "' . $page . '".');
        return;
    }
    header('Content-Type: text/html; charset=utf-8');
    readfile($file);
}
