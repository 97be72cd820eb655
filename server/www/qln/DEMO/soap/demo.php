<?php
// SOAP service of the application DEMO.
declare(strict_types=1);
require_once QLN_LIB . '/app_service.php';

qln_soap_serve(qln_app_service('DEMO'), new AppService());
