<?php
// Login service of the Quillon server (LoginServerPort).
declare(strict_types=1);
require_once QLN_LIB . '/login_service.php';

qln_soap_serve(qln_login_service(), new LoginService());
