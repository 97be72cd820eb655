<?php
// A page whose link asks the client to reload its interface ("#action:reloadUI"), as pages that
// change the user's settings do after saving.
declare(strict_types=1);
require_once QLN_LIB . '/pages.php';

$saved = isset($_GET['saved']);
qln_page_begin('Quillon – Settings');
if ($saved) {
    echo '<p>Your settings were saved; the client reloads its interface.</p>';
} else {
    echo '<p>Change your settings here.</p>';
}
echo '<p><a id="reload" href="', h(qln_base_url()), 'reloadui.php?saved=1#action:reloadUI">Save and reload the interface</a></p>';
qln_page_end();
