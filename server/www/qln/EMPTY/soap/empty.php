<?php
// SOAP service of the application EMPTY.
declare(strict_types=1);
require_once QLN_LIB . '/app_service.php';

qln_soap_serve(qln_app_service('EMPTY'), new AppService());
