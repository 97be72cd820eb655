<?php
// Smoke test of the reference server with PHP's own SOAP and HTTP clients (no client code):
// every operation of both services, the plug-in container, upload and download, confinement of
// paths, pages and the request log.
//   php smoke.php --run server/run [--tls]
declare(strict_types=1);

$opts = getopt('', ['run:', 'tls']);
$run = $opts['run'] ?? dirname(__DIR__) . '/run';
$tls = isset($opts['tls']);

$failures = 0;
$checks = 0;
function check(bool $ok, string $what, $detail = null): void
{
    global $failures, $checks;
    $checks++;
    if (!$ok) {
        $failures++;
        fwrite(STDERR, "FAIL: $what" . ($detail !== null ? ' -- ' . (is_string($detail) ? $detail : json_encode($detail)) : '') . "\n");
    }
}

function eq($actual, $expected, string $what): void
{
    check($actual === $expected, $what, ['expected' => $expected, 'actual' => $actual]);
}

// ---- start the server in a data folder of its own ----
$data = sys_get_temp_dir() . '/qln-smoke-' . bin2hex(random_bytes(4));
mkdir($data);
$clientProgram = $data . '-client';
file_put_contents($clientProgram, str_repeat("Quillon client program\n", 3000));
$pluginTree = $data . '-plugins';
mkdir($pluginTree . '/Plugins/TEST', 0755, true);
$package = random_bytes(3000) . str_repeat('package', 2000);
file_put_contents($pluginTree . '/Plugins/TEST/libTEST.so', $package);
file_put_contents($pluginTree . '/Plugins/TEST/TEST.eng', "1\tTest screen\r\n");
$cmd = ['bash', $run, '--port', '0', '--data', $data . '/srv', '--exit-on-stdin-eof', '--no-autodetect', '--client-program', $clientProgram, '--plugins', $pluginTree];
if ($tls) {
    $cmd[] = '--tls';
}
$proc = null;
$pipes = [];
register_shutdown_function(function () use (&$proc, &$pipes, $data, $clientProgram, $pluginTree) {
    if (is_resource($proc)) {
        fclose($pipes[0]);
        proc_terminate($proc);
        proc_close($proc);
    }
    exec('rm -rf ' . escapeshellarg($data) . ' ' . escapeshellarg($clientProgram) . ' ' . escapeshellarg($pluginTree));
});
$proc = proc_open($cmd, [0 => ['pipe', 'r'], 1 => ['pipe', 'w'], 2 => ['file', $data . '/run.err', 'w']], $pipes);
$base = null;
$deadline = microtime(true) + 60;
while (microtime(true) < $deadline && ($line = fgets($pipes[1])) !== false) {
    if (strncmp($line, 'ready ', 6) === 0) {
        $base = trim(substr($line, 6));
        break;
    }
}
if ($base === null) {
    fwrite(STDERR, "server did not start:\n" . @file_get_contents($data . '/run.err'));
    exit(1);
}

eq(substr($base, 0, $tls ? 8 : 7), $tls ? 'https://' : 'http://', 'scheme of the base URL');
check((bool)preg_match('#^https?://127\.0\.0\.1:\d+/qln/$#', $base), 'base URL form', $base);

$ssl = ['verify_peer' => true, 'verify_peer_name' => true];
if ($tls) {
    $ssl['cafile'] = $data . '/srv/tls/ca.pem';
}
function ctx(array $http = []): array
{
    global $ssl;
    return ['ssl' => $ssl, 'http' => $http + ['ignore_errors' => true, 'follow_location' => 0]];
}

function http(string $url, array $http = []): array
{
    $body = @file_get_contents($url, false, stream_context_create(ctx($http)));
    $status = 0;
    $headers = $http_response_header ?? [];
    if ($headers && preg_match('#^HTTP/\S+ (\d+)#', $headers[0], $m)) {
        $status = (int)$m[1];
    }
    return ['status' => $status, 'body' => $body === false ? '' : $body, 'headers' => $headers];
}

function soap(string $script, string $query = 'DB_KEY=demo'): SoapClient
{
    global $base;
    return new SoapClient($base . $script . '?wsdl', [
        'location' => $base . $script . ($query !== '' ? '?' . $query : ''),
        'cache_wsdl' => WSDL_CACHE_NONE, 'exceptions' => true, 'trace' => true,
        'stream_context' => stream_context_create(ctx()),
    ]);
}

$pw = fn(string $p) => base64_encode(strtoupper(md5($p)));
$uid = fn(string $u) => base64_encode(strtoupper($u));

// ---- login service ----
$login = soap('common/soap/scripts/authorize.php');
$r = $login->UserAuthorize($uid('demo'), $pw('demo'));
eq($r['return'], '', 'UserAuthorize demo succeeds');
eq($r['language'], 'eng', 'UserAuthorize language');
eq(base64_decode($r['Company']), 'Kestrune Demo Ltd.', 'UserAuthorize company (Base64)');
eq(base64_decode($r['User']), 'Demo User', 'UserAuthorize user name (Base64)');
eq($r['LogoPath'], 'logos/kestrune.gif', 'UserAuthorize logo path (plain)');
eq($r['ServiceParams'], 'DB_KEY=demo', 'UserAuthorize service parameters (plain)');

$refusals = [
    'wrong password' => [$uid('demo'), $pw('wrong'), 'DB_KEY=demo'],
    'lower-case digest' => [$uid('demo'), base64_encode(md5('demo')), 'DB_KEY=demo'],
    'lower-case login' => [base64_encode('demo'), $pw('demo'), 'DB_KEY=demo'],
    'unknown database key' => [$uid('demo'), $pw('demo'), 'DB_KEY=nosuch'],
    'no database key' => [$uid('demo'), $pw('demo'), ''],
    'database key of another company' => [$uid('demo'), $pw('demo'), 'DB_KEY=north'],
];
foreach ($refusals as $what => [$u, $p, $q]) {
    try {
        $r = soap('common/soap/scripts/authorize.php', $q)->UserAuthorize($u, $p);
        check(base64_decode($r['return']) !== '', "UserAuthorize refuses ($what) with a text", $r);
        eq($r['ServiceParams'], '', "UserAuthorize refusal ($what) carries no service parameters");
    } catch (SoapFault $f) {
        check(false, "UserAuthorize refusal ($what) is not a fault", $f->getMessage());
    }
}
$r = soap('common/soap/scripts/authorize.php', 'DB_KEY=DEMO')->UserAuthorize($uid('demo'), $pw('demo'));
eq([$r['return'], $r['ServiceParams']], ['', 'DB_KEY=demo'], 'database keys are matched without letter case');
eq(soap('common/soap/scripts/authorize.php', 'DB_KEY=north')->listScreens($uid('demo')), '', 'listScreens refuses a database the user may not use');
$r = soap('common/soap/scripts/authorize.php', 'DB_KEY=north')->UserAuthorize($uid('ivan'), $pw('ivan'));
eq(base64_decode($r['User']), 'Иван Петров', 'non-ASCII user name survives Base64');
eq($r['language'], 'rus', 'second language');

$r = $login->GetUserInfo($uid('demo'));
eq([$r['return'], $r['language'], base64_decode($r['User'])], ['', 'eng', 'Demo User'], 'GetUserInfo');
check(base64_decode($login->GetUserInfo($uid('nobody'))['return']) !== '', 'GetUserInfo refuses an unknown user');

$r = $login->GetLoginMessage($uid('demo'), $pw('demo'), 'eng');
check(str_contains(base64_decode($r['return']), 'Welcome'), 'GetLoginMessage message', $r);
eq([$r['error'], $r['IsAdmin']], ['', false], 'GetLoginMessage demo is no administrator');
$r = $login->GetLoginMessage($uid('admin'), $pw('admin'), 'eng');
eq([$r['return'], $r['error'], $r['IsAdmin']], ['', '', true], 'GetLoginMessage admin');
$r = $login->GetLoginMessage($uid('admin'), $pw('x'), 'eng');
check(base64_decode($r['error']) !== '', 'GetLoginMessage refuses a wrong password in error');

$doc = base64_decode($login->listScreens($uid('demo')));
// php-xml is not needed by the server, so the document is read with a small tokenizer:
// depth 1 elements are applications, depth 2 elements their screens.
check(str_starts_with(ltrim($doc), '<?xml'), 'listScreens is Base64 of an XML document', $doc);
$tree = [];
$depth = 0;
$current = null;
preg_match_all('#<(/?)([A-Za-z_][\w.-]*)((?:\s+[\w.-]+="[^"]*")*)\s*(/?)>#', $doc, $tokens, PREG_SET_ORDER);
foreach ($tokens as [, $closing, $name, $attrText, $empty]) {
    if ($closing === '/') {
        $depth--;
        continue;
    }
    preg_match_all('#([\w.-]+)="([^"]*)"#', $attrText, $am);
    $attrs = array_map('base64_decode', array_combine($am[1], $am[2]));
    if ($depth === 1) {
        $current = $attrs['ID'];
        $tree[$current] = [$attrs['NAME'], []];
    } elseif ($depth === 2) {
        $tree[$current][1][$attrs['ID']] = $attrs['NAME'];
    }
    if ($empty !== '/') {
        $depth++;
    }
}
eq(array_keys($tree), ['DEMO', 'WEB', 'EMPTY'], 'listScreens applications');
eq(array_keys($tree['DEMO'][1]), [1, 2, 3], 'listScreens screens of DEMO');
eq($tree['EMPTY'][1], [], 'EMPTY has no screens');
check(!isset($tree['WEB'][1][12]), 'listScreens leaves out a screen without a right');
eq($login->listScreens($uid('nobody')), '', 'listScreens of an unknown user is empty');

$rights = [
    ['DEMO', '1', 'demo', 'demo', true],
    ['WEB', '12', 'demo', 'demo', false],
    ['WEB', '12', 'admin', 'admin', true],
    ['NOPE', '1', 'demo', 'demo', false],
    ['DEMO', '1', 'demo', 'wrong', false],
];
foreach ($rights as [$app, $scr, $u, $p, $allowed]) {
    $r = $login->CheckScreenRights(base64_encode($app), base64_encode($scr), $uid($u), $pw($p), 'eng');
    eq(base64_decode($r) === '', $allowed, "CheckScreenRights $app/$scr for $u/$p");
}

$r = $login->InitSession($uid('demo'), $pw('demo'), 'eng');
eq($r['error'], '', 'InitSession succeeds');
$sid = $r['return'];
check((bool)preg_match('/^[0-9a-f]{32}$/', $sid), 'InitSession gives a plain session id', $sid);
$r = $login->InitSession($uid('demo'), $pw('bad'), 'eng');
check($r['return'] === '' && base64_decode($r['error']) !== '', 'InitSession refuses a wrong password', $r);

$loc = $login->getLocalization('eng');
$strings = [];
foreach ($loc as $e) {
    $strings[$e->Id] = $e->Value;
}
eq($strings['303'] ?? null, 'Ready', 'getLocalization eng 303');
foreach (['20', '303', '502', '514', '520', '521', '701', '702', '806'] as $id) {
    check(($strings[$id] ?? '') !== '', "string $id present");
}
$rus = [];
foreach ($login->getLocalization('rus') as $e) {
    $rus[$e->Id] = $e->Value;
}
eq(array_keys($rus), array_keys($strings), 'both languages have the same ids');
check($rus['303'] !== $strings['303'], 'rus texts differ from eng');

// ---- pages that use the session ----
$page = http($base . "common/soap/scripts/openwebpage.php?SESSION_ID=$sid&page=WEB/11&");
eq($page['status'], 200, 'openwebpage with a session');
check(str_contains($page['body'], '#action:reloadUI'), 'profile page links to #action:reloadUI');
eq(http($base . "common/soap/scripts/openwebpage.php?SESSION_ID=$sid&page=WEB/12&")['status'], 403,
    'openwebpage refuses a screen without a right');
$report = http($base . "common/soap/reports/users.php?SID=$sid&DB_KEY=demo&");
check($report['status'] === 200 && str_contains($report['body'], 'Demo User'), 'common report with SID');
$report = http($base . "DEMO/reports/orders.php?SID=$sid&month=2026-11&");
check($report['status'] === 200 && str_contains($report['body'], '2026-11-001'), 'application report with SID');
eq(http($base . 'DEMO/reports/orders.php?SID=bogus&')['status'], 403, 'report refuses an unknown SID');
eq(http($base . 'common/soap/reports/users.php')['status'], 403, 'report refuses a missing SID');
eq(http($base . "common/soap/reports/users.php?SID=$sid&DB_KEY=north&")['status'], 403, 'report refuses a session of another database');

eq($login->CloseSession($sid, $uid('demo'), $pw('demo'), 'eng'), '', 'CloseSession');
check(base64_decode($login->CloseSession($sid, $uid('demo'), $pw('demo'), 'eng')) !== '', 'CloseSession twice is refused');
$expired = http($base . "common/soap/scripts/openwebpage.php?SESSION_ID=$sid&page=WEB/11&");
eq($expired['status'], 302, 'openwebpage with a closed session redirects');
check(in_array('Location: ' . $base . 'expired.php', $expired['headers'], true), 'redirect goes to expired.php', $expired['headers']);
eq(http($base . 'expired.php')['status'], 200, 'expired.php');
$sid2 = $login->InitSession($uid('demo'), $pw('demo'), 'eng')['return'];
eq(http($base . "common/soap/scripts/openwebpage.php?SESSION_ID=$sid2&page=WEB/10&")['status'], 200, 'a fresh session');
exec('php ' . escapeshellarg(dirname(__DIR__) . '/lib/admin.php') . ' ' . escapeshellarg($data . '/srv') . ' expire-sessions', $o, $rc);
eq($rc, 0, 'admin.php expire-sessions');
eq(http($base . "common/soap/scripts/openwebpage.php?SESSION_ID=$sid2&page=WEB/10&")['status'], 302, 'an expired session redirects');
eq(http($base . "common/soap/reports/users.php?SID=$sid2&")['status'], 403, 'a report refuses an expired session');

$help = http($base . 'common/help/eng/index.php?page=whatisqln.htm');
check($help['status'] === 200 && str_contains($help['body'], 'What is Quillon'), 'help start page');
$help = http($base . 'common/help/rus/index.php?page=../../../DEMO/help/rus/demo.htm');
check($help['status'] === 200 && str_contains($help['body'], 'Демонстрационное'), 'application help page');
eq(http($base . 'common/help/eng/index.php?page=../../../../lib/common.php')['status'], 403, 'help refuses a path outside');

$wsdl = http($base . 'login.php?DB_KEY=demo&wsdl&');
check(str_contains($wsdl['body'], 'authorize.php?DB_KEY=demo'), 'login address with wsdl answers the login WSDL');
eq(http($base . 'login.php?DB_KEY=demo')['status'], 200, 'login page');
check(str_contains(http($base . 'reloadui.php')['body'], '#action:reloadUI'), 'reloadUI page');

$logo = http($base . 'common/soap/scripts/getfile.php?filename=logos/kestrune.gif');
eq(substr($logo['body'], 0, 6), 'GIF89a', 'company logo through getfile');

// ---- strictness of the envelope ----
$envelope = '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">'
    . '<SOAP-ENV:Body><ns1:GetUserInfo xmlns:ns1="urn:SOAP_Login_Server"><U_ID>REVNTw==</U_ID></ns1:GetUserInfo>'
    . '</SOAP-ENV:Body></SOAP-ENV:Envelope>';
$post = fn(string $body, string $action) => http($base . 'common/soap/scripts/authorize.php?DB_KEY=demo', [
    'method' => 'POST', 'header' => "Content-Type: text/xml\r\nSOAPAction: \"$action\"\r\n", 'content' => $body]);
$ok = $post($envelope, 'urn:SOAP_Login_Server#soap_login_server#GetUserInfo');
check($ok['status'] === 200 && str_contains($ok['body'], 'GetUserInfoResponse'), 'hand-made envelope with the right SOAPAction', $ok['body']);
foreach (['urn:SOAP_Login_Server#soap_login_server#UserAuthorize', 'GetUserInfo', ''] as $action) {
    $bad = $post($envelope, $action);
    check($bad['status'] === 500 && str_contains($bad['body'], 'Fault'), "wrong SOAPAction \"$action\" is a fault", $bad['body']);
}
$unprefixed = str_replace(['<ns1:GetUserInfo xmlns:ns1="urn:SOAP_Login_Server">', '</ns1:GetUserInfo>'],
    ['<GetUserInfo xmlns="urn:SOAP_Login_Server">', '</GetUserInfo>'], $envelope);
$ok = $post($unprefixed, 'urn:SOAP_Login_Server#soap_login_server#GetUserInfo');
check($ok['status'] === 200 && str_contains($ok['body'], 'GetUserInfoResponse'), 'operation in the default namespace', $ok['body']);
foreach (['<not xml', '<a>plain</a>', str_replace('</SOAP-ENV:Body>', '', $envelope),
          str_replace('xmlns:ns1="urn:SOAP_Login_Server"', 'xmlns:ns1="urn:SOAP_Plugins_Server"', $envelope),
          str_replace(' xmlns="urn:SOAP_Login_Server"', '', $unprefixed)] as $body) {
    $bad = $post($body, 'urn:SOAP_Login_Server#soap_login_server#GetUserInfo');
    check($bad['status'] === 500 && str_contains($bad['body'], 'Fault'), 'malformed envelope is a fault', $bad['body']);
}

// ---- plug-in service ----
$plugins = soap('common/soap/scripts/pl_webservice.php');
$list = $plugins->plf_getPlugins('eng');
check(count($list) >= 2, 'plf_getPlugins lists files', $list);
$sawZip = $sawPlain = false;
foreach ($list as $e) {
    check($e->m_crcHigh >= 0 && $e->m_crcHigh < 65536 && $e->m_crcLow >= 0 && $e->m_crcLow < 65536, 'CRC halves are 16-bit');
    $source = base64_decode($e->source);
    $dest = base64_decode($e->dest);
    check(str_starts_with($dest, 'Plugins/') || $dest === 'localization.eng', 'destination below Plugins/', $dest);
    $got = http($base . 'common/soap/scripts/getplugin.php?path=' . rawurlencode($e->source));
    eq($got['status'], 200, "getplugin $source");
    eq(strlen($got['body']), $e->m_size, "size of $source as announced");
    $content = $got['body'];
    if (str_ends_with($source, '.zip')) {
        $sawZip = true;
        $length = unpack('V', substr($got['body'], 8, 4))[1];
        $ctx = inflate_init(ZLIB_ENCODING_DEFLATE);
        $content = inflate_add($ctx, substr($got['body'], 12), ZLIB_FINISH);
        eq(strlen($content), $length, "container of $source inflates to the announced length");
    } else {
        $sawPlain = true;
    }
    eq(crc32($content), $e->m_crcHigh * 65536 + $e->m_crcLow, "CRC-32 of $source as announced");
}
check($sawZip && $sawPlain, 'the list has a container and a plain file');
$byDest = [];
foreach ($list as $e) {
    $byDest[base64_decode($e->dest)] = [base64_decode($e->source), $e->m_crcHigh * 65536 + $e->m_crcLow];
}
eq($byDest['Plugins/TEST/libTEST.so'] ?? null, ['../../plugins/common/Plugins/TEST/libTEST.so.zip', crc32($package)],
    'a package handed over with --plugins is offered as a container');
check(isset($byDest['localization.eng']), 'the client string table is offered as localization.eng', array_keys($byDest));
eq($byDest['Plugins/TEST/TEST.eng'][0] ?? null, '../../plugins/common/Plugins/TEST/TEST.eng', 'its string table as it is');
eq(count($plugins->plf_getPlugins('rus')), count($list), 'rus has its own string table file');

$r = $plugins->plf_getClientFileInfo(base64_encode('../../win/qlnwin.zip'), null);
$program = file_get_contents($clientProgram);
eq($r['return']->m_crcHigh * 65536 + $r['return']->m_crcLow, crc32($program), 'client program CRC-32');
eq([$r['builddate']->year, $r['builddate']->month, $r['builddate']->day], [2026, 12, 1], 'client build date');
$setup = base64_decode($r['setup_filename']);
eq($setup, 'qlnwin-setup.sh', 'setup file name');
$zip = http($base . 'common/soap/scripts/getplugin.php?path=' . rawurlencode(base64_encode('../../win/qlnwin.zip')));
eq(strlen($zip['body']), $r['return']->m_size, 'client container size as announced');
eq(zlib_decode(substr($zip['body'], 12)), $program, 'client container holds the program');
eq(http($base . 'common/soap/scripts/getplugin.php?path=' . rawurlencode(base64_encode('../../win/' . $setup)))['status'], 200,
    'setup program download');
$r = $plugins->plf_getClientFileInfo(base64_encode('../../win/missing.zip'), ['year' => 0, 'month' => 0, 'day' => 0]);
eq([$r['return']->m_crcHigh, $r['return']->m_crcLow, $r['return']->m_size], [0, 0, 0], 'unknown client file has no checksum');
$r = $plugins->plf_getFileInfo(base64_encode('../../plugins/eng/Plugins/DEMO/DEMO.eng'), '');
eq($r->m_crcHigh * 65536 + $r->m_crcLow, crc32(http($base . 'common/soap/scripts/getplugin.php?path='
    . rawurlencode(base64_encode('../../plugins/eng/Plugins/DEMO/DEMO.eng')))['body']), 'plf_getFileInfo');

foreach (['../../../qln.sqlite3', '../../../../../etc/passwd', '/etc/passwd', '..\\..\\..\\qln.sqlite3'] as $outside) {
    eq(http($base . 'common/soap/scripts/getplugin.php?path=' . rawurlencode(base64_encode($outside)))['status'], 403,
        "getplugin refuses $outside");
}

// ---- upload and download ----
$payload = random_bytes(1 << 20) . "\r\n--tail";
$boundary = '----qln' . bin2hex(random_bytes(8));
$upload = function (string $name, string $bytes) use ($base, $boundary) {
    $body = "--$boundary\r\nContent-Disposition: form-data; name=\"userfile\"; filename=\"local.bin\"\r\n"
        . "Content-Type: application/octet-stream\r\n\r\n" . $bytes . "\r\n--$boundary--\r\n";
    return http($base . 'common/soap/scripts/putfile.php?filename=' . $name, [
        'method' => 'POST', 'header' => "Content-Type: multipart/form-data; boundary=$boundary\r\n", 'content' => $body]);
};
eq($upload('smoke/upload.bin', $payload)['status'], 200, 'putfile stores a file');
$back = http($base . 'common/soap/scripts/getfile.php?filename=smoke/upload.bin');
eq($back['status'], 200, 'getfile of the uploaded file');
eq(strlen($back['body']), strlen($payload) + 2, 'download is the file plus two bytes');
check(substr($back['body'], 0, -2) === $payload, 'download is byte-exact');
eq(substr($back['body'], -2), "\r\n", 'the two trailing bytes');
eq($upload('empty.txt', '')['status'], 200, 'an empty upload');
eq(http($base . 'common/soap/scripts/getfile.php?filename=empty.txt')['body'], "\r\n", 'an empty file downloads as two bytes');
foreach (['../escaped.bin', '../../x', '/tmp/x', 'a/../../x'] as $outside) {
    eq($upload($outside, 'x')['status'], 403, "putfile refuses $outside");
    eq(http($base . 'common/soap/scripts/getfile.php?filename=' . $outside)['status'], 403, "getfile refuses $outside");
}
check(!file_exists($data . '/srv/escaped.bin'), 'nothing was written outside files/');
eq(http($base . 'common/soap/scripts/getfile.php?filename=no-such-file')['status'], 404, 'getfile of a missing file');

// ---- an application's own service, and two requests at once ----
$demo = soap('DEMO/soap/demo.php');
eq($demo->Echo('héllo'), 'héllo', 'application service Echo');
$r = $demo->ListCustomers($uid('demo'), $pw('demo'), base64_encode('Sevilla'));
eq([$r['error'], count($r['return']), base64_decode($r['return'][0]->Name)], ['', 1, 'Café Olé'], 'ListCustomers with a filter');
$slowBody = '<?xml version="1.0"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/">'
    . '<SOAP-ENV:Body><ns1:SlowEcho xmlns:ns1="urn:SOAP_Demo_Server"><text>slow</text><milliseconds>8000</milliseconds>'
    . '</ns1:SlowEcho></SOAP-ENV:Body></SOAP-ENV:Envelope>';
$u = parse_url($base);
$remote = ($tls ? 'ssl' : 'tcp') . '://' . $u['host'] . ':' . $u['port'];
$slow = stream_socket_client($remote, $errno, $errstr, 10, STREAM_CLIENT_CONNECT, stream_context_create(ctx()));
check($slow !== false, 'connect for the slow call', $errstr);
fwrite($slow, "POST /qln/DEMO/soap/demo.php HTTP/1.0\r\nHost: {$u['host']}:{$u['port']}\r\nContent-Type: text/xml\r\n"
    . "SOAPAction: \"urn:SOAP_Demo_Server#soap_demo_server#SlowEcho\"\r\nContent-Length: " . strlen($slowBody) . "\r\n\r\n" . $slowBody);
// The quick call goes out once the slow one runs (a worker that is just accepting may still
// take a second connection before it starts a long request).
$marker = $data . '/srv/tmp/running-slow';
for ($until = microtime(true) + 20; !file_exists($marker) && microtime(true) < $until; usleep(20000)) {
}
check(file_exists($marker), 'the slow call is running');
$sent = microtime(true);
eq($demo->GetServerTime() !== '', true, 'a quick call is answered');
$quick = microtime(true) - $sent;
stream_set_blocking($slow, false);
$early = fread($slow, 4096);
check($early === '', 'a quick call is answered while the slow call is still running',
    sprintf('quick call took %.2f s; slow call answered: %s', $quick, $early));
fclose($slow);

// ---- request log ----
$log = array_map(fn($l) => json_decode($l, true), file($data . '/srv/requests.log', FILE_IGNORE_NEW_LINES));
check(count(array_filter($log, fn($e) => $e === null)) === 0, 'every log line is JSON');
$ua = array_values(array_filter($log, fn($e) => ($e['operation'] ?? '') === 'UserAuthorize' && $e['status'] === 200));
check(count($ua) > 0, 'the log has UserAuthorize');
eq($ua[0]['decoded']['U_ID'] ?? null, 'DEMO', 'the log decodes U_ID');
eq($ua[0]['decoded']['pwd'] ?? null, '[md5-upper-hex:match]', 'the log tells the digest form, not the digest');
check(!str_contains(file_get_contents($data . '/srv/requests.log'), strtoupper(md5('demo'))), 'no digest in the log');
eq($ua[0]['soapAction'], 'urn:SOAP_Login_Server#soap_login_server#UserAuthorize', 'the log has the SOAP action');
$put = array_values(array_filter($log, fn($e) => $e['script'] === 'common/soap/scripts/putfile.php' && $e['status'] === 200));
check(count($put) > 0 && str_starts_with($put[0]['contentType'], 'multipart/form-data') && $put[0]['bodySize'] > (1 << 20),
    'the log has the upload with content type and size', $put[0] ?? null);

echo ($failures === 0 ? 'OK' : 'FAILED'), ": $checks checks, $failures failed (" . ($tls ? 'https' : 'http') . ")\n";
exit($failures === 0 ? 0 : 1);
