<?php
// Download of a plug-in file or the client setup: getplugin.php?path=BASE64, the path relative
// to the scripts folder and confined to dist/. A ".zip" path whose file does not exist but whose
// content file does is answered with the container of that file.
declare(strict_types=1);
require_once QLN_LIB . '/common.php';
require_once QLN_LIB . '/files.php';

$raw = (string)($_GET['path'] ?? '');
// A "+" of the Base64 alphabet arrives as a blank when the client does not escape it.
$path = unb64(str_replace(' ', '+', $raw));
qln_log_arg('path', $raw, $path ?? '<not Base64>');
if ($path === null || $path === '') {
    qln_plain_error(400, 'path must be the Base64 of a file path');
    return;
}
$file = qln_dist_resolve($path);
if ($file === null) {
    qln_plain_error(403, 'refused: the path leaves the download folder');
    return;
}
if (is_file($file)) {
    qln_stream_file($file, '', (int)qln_setting('plugin_download_rate', '0'));
    return;
}
if (substr($file, -4) === '.zip' && is_file(substr($file, 0, -4))) {
    $info = qln_dist_info(substr($file, 0, -4), true);
    qln_stream_file($info['container'], '', (int)qln_setting('plugin_download_rate', '0'));
    return;
}
qln_plain_error(404, 'no such file: ' . $path);
