<?php
// The page a web screen reaches when its session has expired; the client closes the window.
declare(strict_types=1);
require_once QLN_LIB . '/pages.php';

qln_page_begin('Quillon');
echo '<p class="error">Your session has expired. Please log in again.</p>';
qln_page_end();
