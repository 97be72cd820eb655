<?php
// Plug-in service of the Quillon server (PluginsServerPort).
declare(strict_types=1);
require_once QLN_LIB . '/plugins_service.php';

qln_soap_serve(qln_plugins_service(), new PluginsService());
