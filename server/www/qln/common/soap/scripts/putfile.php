<?php
// Upload: putfile.php?filename=NAME with the multipart field "userfile" stores files/NAME,
// which getfile.php then serves under the same name.
declare(strict_types=1);
require_once QLN_LIB . '/common.php';

$name = (string)($_GET['filename'] ?? '');
qln_log_arg('filename', $name, $name);
if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    qln_plain_error(405, 'POST a multipart/form-data body with the field "userfile"');
    return;
}
$file = qln_confine(qln_data_dir() . '/files', '', $name);
if ($file === null || substr($name, -1) === '/' || substr($name, -1) === '\\') {
    qln_plain_error(403, 'refused: the file name leaves the files folder');
    return;
}
$up = $_FILES['userfile'] ?? null;
if ($up === null || is_array($up['error'])) {
    qln_plain_error(400, 'the multipart field "userfile" is missing');
    return;
}
qln_log_set('upload', ['clientName' => $up['name'], 'size' => $up['size'], 'type' => $up['type'], 'error' => $up['error']]);
if ($up['error'] !== UPLOAD_ERR_OK) {
    qln_plain_error(400, 'upload failed (code ' . $up['error'] . ')');
    return;
}
if (!is_dir(dirname($file)) && !mkdir(dirname($file), 0755, true)) {
    qln_plain_error(500, 'cannot create the folder for ' . $name);
    return;
}
// Moved, not copied: the temporary file lies in the data folder as well.
if (!move_uploaded_file($up['tmp_name'], $file)) {
    qln_plain_error(500, 'cannot store ' . $name);
    return;
}
header('Content-Type: text/plain; charset=utf-8');
echo 'OK ', $up['size'], "\n";
