<?php
// Files offered by the plug-in service (dist/) and their ".zip" containers: a 12-byte header
// ("QLNZ", CRC-32 and length of the content, little-endian) followed by one zlib stream.
declare(strict_types=1);

function qln_dist_dir(): string
{
    return qln_data_dir() . '/dist';
}

// The paths the client sends are relative to the service scripts folder, which sits two
// levels below dist/ ("../../win/x" is dist/win/x); they must stay inside dist/.
function qln_dist_resolve(string $path): ?string
{
    return qln_confine(qln_dist_dir(), 'common/scripts', $path);
}

// Content files whose extension is listed here, or is a language code, travel as they are;
// every other file is offered as a ".zip" container.
function qln_dist_plain(string $path): bool
{
    $ext = strtolower(pathinfo($path, PATHINFO_EXTENSION));
    if (in_array($ext, ['txt', 'htm', 'html', 'xml', 'ini', 'png', 'gif', 'jpg', 'sh'], true)) {
        return true;
    }
    return $ext !== '' && qln_query_one('SELECT code FROM languages WHERE code = ?', [$ext]) !== null;
}

// Size, CRC-32 and container size of a file under dist/, cached by size and modification time.
function qln_dist_info(string $file, bool $withContainer): array
{
    clearstatcache(true, $file);
    $size = filesize($file);
    $mtime = filemtime($file);
    $rel = substr($file, strlen(qln_dist_dir()) + 1);
    $row = qln_query_one('SELECT * FROM dist_files WHERE path = ?', [$rel]);
    if ($row === null || (int)$row['size'] !== $size || (int)$row['mtime'] !== $mtime) {
        $crc = hexdec(hash_file('crc32b', $file));
        $row = ['path' => $rel, 'size' => $size, 'mtime' => $mtime, 'crc' => $crc, 'container_size' => -1];
        qln_query('INSERT OR REPLACE INTO dist_files (path, size, mtime, crc, container_size) VALUES (?, ?, ?, ?, -1)',
            [$rel, $size, $mtime, $crc]);
    }
    $container = qln_container_file($rel);
    if ($withContainer && ((int)$row['container_size'] < 0 || !is_file($container))) {
        qln_build_container($file, $container, (int)$row['crc']);
        clearstatcache(true, $container);
        $row['container_size'] = filesize($container);
        qln_query('UPDATE dist_files SET container_size = ? WHERE path = ?', [$row['container_size'], $rel]);
    }
    return [
        'size' => (int)$row['size'],
        'crc' => (int)$row['crc'],
        'mtime' => (int)$row['mtime'],
        'container_size' => (int)$row['container_size'],
        'container' => $container,
    ];
}

function qln_container_file(string $rel): string
{
    return qln_data_dir() . '/cache/' . sha1($rel) . '.zip';
}

// Compresses in pieces so that big files never sit in memory.
function qln_build_container(string $file, string $container, int $crc): void
{
    $size = filesize($file);
    if ($size > 0xFFFFFFFF) {
        throw new RuntimeException('file too large for a container: ' . $file);
    }
    $tmp = $container . '.' . getmypid() . '.part';
    $in = fopen($file, 'rb');
    $out = fopen($tmp, 'wb');
    if ($in === false || $out === false) {
        throw new RuntimeException('cannot build container for ' . $file);
    }
    fwrite($out, 'QLNZ' . pack('VV', $crc, $size));
    $z = deflate_init(ZLIB_ENCODING_DEFLATE, ['level' => 6]);
    while (!feof($in)) {
        $chunk = fread($in, 1 << 16);
        if ($chunk === false) {
            break;
        }
        fwrite($out, deflate_add($z, $chunk, ZLIB_NO_FLUSH));
    }
    fwrite($out, deflate_add($z, '', ZLIB_FINISH));
    fclose($in);
    fclose($out);
    rename($tmp, $container);
}

function qln_crc_halves(int $crc): array
{
    return ['m_crcHigh' => ($crc >> 16) & 0xFFFF, 'm_crcLow' => $crc & 0xFFFF];
}

// Every file a user of the language should have: dist/plugins/common/ and dist/plugins/<lang>/,
// each entry's destination is its path below that folder.
function qln_plugin_entries(string $lang): array
{
    $entries = [];
    foreach (['common', $lang] as $group) {
        $root = qln_dist_dir() . '/plugins/' . $group;
        if (!is_dir($root)) {
            continue;
        }
        $files = [];
        $it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($root, FilesystemIterator::SKIP_DOTS));
        foreach ($it as $f) {
            if ($f->isFile() && substr($f->getFilename(), -5) !== '.part') {
                $files[] = substr($f->getPathname(), strlen($root) + 1);
            }
        }
        sort($files, SORT_STRING);
        foreach ($files as $rel) {
            $plain = qln_dist_plain($rel);
            $info = qln_dist_info($root . '/' . $rel, !$plain);
            $entries[] = [
                'source' => '../../plugins/' . $group . '/' . $rel . ($plain ? '' : '.zip'),
                'dest' => $rel,
                'crc' => $info['crc'],
                'size' => $plain ? $info['size'] : $info['container_size'],
            ];
        }
    }
    return $entries;
}
