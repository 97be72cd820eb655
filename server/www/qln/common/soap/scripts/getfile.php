<?php
// Download of a stored file: getfile.php?filename=NAME sends files/NAME followed by CR LF,
// the two bytes the client's download cuts off. The setting getfile_trailer "none" sends the
// file alone, so tests can see bodies shorter than the two bytes.
declare(strict_types=1);
require_once QLN_LIB . '/common.php';

$name = (string)($_GET['filename'] ?? '');
qln_log_arg('filename', $name, $name);
$file = qln_confine(qln_data_dir() . '/files', '', $name);
if ($file === null) {
    qln_plain_error(403, 'refused: the file name leaves the files folder');
    return;
}
if (!is_file($file)) {
    qln_plain_error(404, 'no such file: ' . $name);
    return;
}
qln_stream_file($file, qln_setting('getfile_trailer', 'crlf') === 'none' ? '' : "\r\n");
