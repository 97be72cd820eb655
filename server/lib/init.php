<?php
// Prepares a data folder: database from the seed on first start, folders, demo files, and the
// client program and plug-in files handed over on the command line.
// Usage: php init.php DATA_DIR [--client-program FILE] [--plugins DIR]...
declare(strict_types=1);
require __DIR__ . '/common.php';
require __DIR__ . '/files.php';

$args = array_slice($argv, 1);
$data = array_shift($args);
if ($data === null) {
    fwrite(STDERR, "usage: init.php DATA_DIR [--client-program FILE] [--plugins DIR]\n");
    exit(2);
}
putenv('QLN_DATA_DIR=' . $data);
$clientProgram = null;
$pluginDirs = [];
while ($args) {
    $a = array_shift($args);
    if ($a === '--client-program') {
        $clientProgram = array_shift($args);
    } elseif ($a === '--plugins') {
        $pluginDirs[] = array_shift($args);
    } else {
        fwrite(STDERR, "init.php: unknown option $a\n");
        exit(2);
    }
}

foreach (['', '/files', '/files/logos', '/dist', '/dist/win', '/dist/plugins/common', '/tmp', '/cache'] as $d) {
    if (!is_dir($data . $d) && !mkdir($data . $d, 0755, true)) {
        fwrite(STDERR, "init.php: cannot create $data$d\n");
        exit(1);
    }
}

$seedDir = qln_server_dir() . '/seed';
$dbFile = $data . '/qln.sqlite3';
if (!file_exists($dbFile)) {
    $tmp = $dbFile . '.new';
    @unlink($tmp);
    $db = new PDO('sqlite:' . $tmp);
    $db->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
    $db->beginTransaction();
    $db->exec(file_get_contents($seedDir . '/schema.sql'));
    $db->exec(file_get_contents($seedDir . '/seed.sql'));
    $ins = $db->prepare('INSERT OR REPLACE INTO strings (lang, id, text) VALUES (?, ?, ?)');
    foreach (glob($seedDir . '/strings.*') as $file) {
        $lang = substr(strrchr($file, '.'), 1);
        foreach (file($file, FILE_IGNORE_NEW_LINES) as $line) {
            if ($line === '' || $line[0] === '#' || strpos($line, "\t") === false) {
                continue;
            }
            [$id, $text] = explode("\t", $line, 2);
            $ins->execute([$lang, $id, str_replace('\n', "\r\n", $text)]);
        }
    }
    $upd = $db->prepare('UPDATE users SET pwd_hash = ? WHERE login = ?');
    foreach ($db->query("SELECT login, pwd_hash FROM users WHERE pwd_hash LIKE 'md5:%'")->fetchAll() as $u) {
        $upd->execute([qln_password_hash(strtoupper(substr($u['pwd_hash'], 4))), $u['login']]);
    }
    $db->commit();
    $db = null;
    rename($tmp, $dbFile);
    qln_db()->exec('PRAGMA journal_mode = WAL');
    seed_files($data);
}

write_language_files($data);

if ($clientProgram !== null) {
    $name = qln_setting('client_program', 'qlnwin');
    copy_if_changed($clientProgram, $data . '/dist/win/' . $name);
}
foreach ($pluginDirs as $dir) {
    copy_tree($dir, $data . '/dist/plugins/common');
}

// The client reads its texts from "localization.<lang>" in its program folder (id, TAB, text;
// a line break as backslash-n); the plug-in service hands out the server's tables in that form.
function write_language_files(string $data): void
{
    foreach (qln_query('SELECT code FROM languages') as $l) {
        $lines = '';
        foreach (qln_query("SELECT id, text FROM strings WHERE lang = ? AND id NOT LIKE 'srv.%'
                            ORDER BY CAST(id AS INTEGER), id", [$l['code']]) as $r) {
            $lines .= $r['id'] . "\t" . str_replace(["\r\n", "\n"], '\n', $r['text']) . "\r\n";
        }
        $file = $data . '/dist/plugins/' . $l['code'] . '/localization.' . $l['code'];
        if (!is_file($file) || file_get_contents($file) !== $lines) {
            @mkdir(dirname($file), 0755, true);
            file_put_contents($file . '.part', $lines);
            rename($file . '.part', $file);
        }
    }
}

function copy_if_changed(string $from, string $to): void
{
    if (!is_file($from)) {
        fwrite(STDERR, "init.php: $from is not a file\n");
        exit(1);
    }
    if (is_file($to) && filesize($to) === filesize($from) && filemtime($to) === filemtime($from)) {
        return;
    }
    if (!is_dir(dirname($to))) {
        mkdir(dirname($to), 0755, true);
    }
    copy($from, $to . '.part');
    touch($to . '.part', filemtime($from));
    rename($to . '.part', $to);
}

function copy_tree(string $from, string $to): void
{
    if (!is_dir($from)) {
        fwrite(STDERR, "init.php: $from is not a folder\n");
        exit(1);
    }
    $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($from, FilesystemIterator::SKIP_DOTS));
    foreach ($it as $f) {
        if ($f->isFile()) {
            copy_if_changed($f->getPathname(), $to . '/' . substr($f->getPathname(), strlen(rtrim($from, '/')) + 1));
        }
    }
}

// Demo files: company logos, downloadable documents, DEMO's string tables, the setup program.
function seed_files(string $data): void
{
    file_put_contents($data . '/files/logos/kestrune.gif', qln_make_gif(160, 48, [0x1f4e79, 0x2e75b6, 0x9dc3e6, 0xffffff]));
    file_put_contents($data . '/files/logos/severny.gif', qln_make_gif(160, 48, [0x385723, 0x70ad47, 0xc5e0b4, 0xffffff]));
    file_put_contents($data . '/files/readme.txt',
        "Files in this folder can be fetched with getfile.php?filename=NAME and replaced with putfile.php.\r\n");
    file_put_contents($data . '/files/price-list.csv',
        "Item;Price\r\nCoffee;2.50\r\nTea;1.80\r\nKäsekuchen;3.20\r\nПирог;2.90\r\n");

    // DEMO's package comes from the build (server-plugins/, see server/run); its string tables
    // are offered per language.
    @mkdir($data . '/dist/plugins/eng/Plugins/DEMO', 0755, true);
    @mkdir($data . '/dist/plugins/rus/Plugins/DEMO', 0755, true);
    file_put_contents($data . '/dist/plugins/eng/Plugins/DEMO/DEMO.eng',
        "1\tCustomers\r\n2\tOrders\r\n3\tReports\r\n4\tAudit log\r\n10\tFilter:\r\n11\tSearch\r\n12\tAudit log...\r\n13\tType at least two letters, or nothing for all customers.\r\n14\tCustomers found: %d\r\n15\tCity: %s\r\n16\tBalance: %s\r\n20\tOrder number:\r\n21\tDelivery date:\r\n22\tServer time\r\n23\tDownload price list\r\n24\tUpload a file...\r\n25\tThe server's time: %s\r\n26\t%s was sent to the server.\r\n30\tMonth:\r\n31\tOpen report\r\n32\tEnter a month as YYYY-MM.\r\n40\tChanges made by the users of this database.\r\n100\tDemo application\r\n");
    file_put_contents($data . '/dist/plugins/rus/Plugins/DEMO/DEMO.rus',
        "1\tКлиенты\r\n2\tЗаказы\r\n3\tОтчёты\r\n4\tЖурнал изменений\r\n10\tФильтр:\r\n11\tНайти\r\n12\tЖурнал...\r\n13\tВведите не меньше двух букв или ничего, чтобы увидеть всех клиентов.\r\n14\tНайдено клиентов: %d\r\n15\tГород: %s\r\n16\tОстаток: %s\r\n20\tНомер заказа:\r\n21\tДата доставки:\r\n22\tВремя сервера\r\n23\tСкачать прайс-лист\r\n24\tОтправить файл...\r\n25\tВремя сервера: %s\r\n26\tФайл %s отправлен на сервер.\r\n30\tМесяц:\r\n31\tОткрыть отчёт\r\n32\tВведите месяц в виде ГГГГ-ММ.\r\n40\tИзменения, сделанные пользователями этой базы.\r\n100\tДемонстрационное приложение\r\n");
    file_put_contents($data . '/dist/win/' . qln_setting('client_setup', 'qlnwin-setup.sh'),
        "#!/bin/sh\necho 'Quillon Windows Client setup (demo placeholder)'\n");
}

// A GIF of horizontal bands in the given colours (0xRRGGBB), written without an image library:
// LZW with a clear code before the table grows, which every decoder accepts.
function qln_make_gif(int $w, int $h, array $colours): string
{
    $colours = array_pad(array_slice($colours, 0, 4), 4, 0);
    $gif = 'GIF89a' . pack('vv', $w, $h) . "\x81\x00\x00"; // global table of 4 entries
    foreach ($colours as $c) {
        $gif .= chr(($c >> 16) & 255) . chr(($c >> 8) & 255) . chr($c & 255);
    }
    $gif .= ',' . pack('vvvv', 0, 0, $w, $h) . "\x00";
    $minCode = 2;
    $clear = 1 << $minCode;
    $end = $clear + 1;
    $bits = 0;
    $nbits = 0;
    $out = '';
    $emit = function (int $code) use (&$bits, &$nbits, &$out) {
        $bits |= $code << $nbits;
        $nbits += 3;
        while ($nbits >= 8) {
            $out .= chr($bits & 255);
            $bits >>= 8;
            $nbits -= 8;
        }
    };
    $n = 0;
    for ($y = 0; $y < $h; $y++) {
        $band = min(3, intdiv($y * 4, $h));
        for ($x = 0; $x < $w; $x++) {
            if ($n % 2 === 0) {
                $emit($clear);
            }
            $idx = ($x + $y) % 23 === 0 ? 3 : $band;
            $emit($idx);
            $n++;
        }
    }
    $emit($end);
    if ($nbits > 0) {
        $out .= chr($bits & 255);
    }
    $gif .= chr($minCode);
    foreach (str_split($out, 255) as $block) {
        $gif .= chr(strlen($block)) . $block;
    }
    return $gif . "\x00;";
}
