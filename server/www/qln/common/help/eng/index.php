<?php
// Help pages in this language: index.php?page=NAME (NAME relative to this folder).
declare(strict_types=1);
require_once QLN_LIB . '/pages.php';

qln_help_page('eng');
