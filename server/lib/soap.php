<?php
// SOAP 1.1 RPC/encoded services: a WSDL generated from a short description, strict checks of
// the envelope and the SOAPAction header before PHP's SoapServer dispatches the call.
declare(strict_types=1);

const QLN_SOAP_ENV = 'http://schemas.xmlsoap.org/soap/envelope/';
const QLN_SOAP_ENC = 'http://schemas.xmlsoap.org/soap/encoding/';

// $svc: name, ns (operation namespace), typesNs, action (pattern with %operationName%),
// port, types [name => [member => xsd type | 'tns:Type']], arrays [name => item type],
// ops [name => ['in' => [part => type], 'out' => [part => type]]] ('return' first in out).
function qln_wsdl(array $svc, string $location): string
{
    $x = '<?xml version="1.0" encoding="UTF-8"?>' . "\n";
    $x .= '<definitions xmlns="http://schemas.xmlsoap.org/wsdl/" xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/"'
        . ' xmlns:SOAP-ENC="' . QLN_SOAP_ENC . '" xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/"'
        . ' xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:tns="' . $svc['ns'] . '"'
        . ' xmlns:types="' . $svc['typesNs'] . '" name="' . $svc['name'] . '" targetNamespace="' . $svc['ns'] . '">' . "\n";
    $x .= "<types>\n<xsd:schema targetNamespace=\"{$svc['typesNs']}\">\n"
        . '<xsd:import namespace="' . QLN_SOAP_ENC . '"/>' . "\n"
        . '<xsd:import namespace="http://schemas.xmlsoap.org/wsdl/"/>' . "\n";
    foreach ($svc['types'] as $type => $members) {
        $x .= "<xsd:complexType name=\"$type\"><xsd:sequence>";
        foreach ($members as $m => $t) {
            $x .= "<xsd:element name=\"$m\" type=\"$t\"/>";
        }
        $x .= "</xsd:sequence></xsd:complexType>\n";
    }
    foreach ($svc['arrays'] as $type => $item) {
        $x .= "<xsd:complexType name=\"$type\"><xsd:complexContent><xsd:restriction base=\"SOAP-ENC:Array\">"
            . "<xsd:attribute ref=\"SOAP-ENC:arrayType\" wsdl:arrayType=\"{$item}[]\"/>"
            . "</xsd:restriction></xsd:complexContent></xsd:complexType>\n";
    }
    $x .= "</xsd:schema>\n</types>\n";
    foreach ($svc['ops'] as $op => $d) {
        foreach (['Request' => $d['in'], 'Response' => $d['out']] as $suffix => $parts) {
            $x .= "<message name=\"$op$suffix\">";
            foreach ($parts as $p => $t) {
                $x .= "<part name=\"$p\" type=\"$t\"/>";
            }
            $x .= "</message>\n";
        }
    }
    $x .= "<portType name=\"{$svc['port']}\">\n";
    foreach ($svc['ops'] as $op => $d) {
        $x .= "<operation name=\"$op\"><input message=\"tns:{$op}Request\"/><output message=\"tns:{$op}Response\"/></operation>\n";
    }
    $x .= "</portType>\n<binding name=\"{$svc['port']}Binding\" type=\"tns:{$svc['port']}\">"
        . '<soap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>' . "\n";
    $body = '<soap:body use="encoded" namespace="' . $svc['ns'] . '" encodingStyle="' . QLN_SOAP_ENC . '"/>';
    foreach ($svc['ops'] as $op => $d) {
        $action = str_replace('%operationName%', $op, $svc['action']);
        $x .= "<operation name=\"$op\"><soap:operation soapAction=\"$action\" style=\"rpc\"/>"
            . "<input>$body</input><output>$body</output></operation>\n";
    }
    $x .= "</binding>\n<service name=\"{$svc['name']}\"><port name=\"{$svc['port']}\" binding=\"tns:{$svc['port']}Binding\">"
        . '<soap:address location="' . htmlspecialchars($location, ENT_QUOTES | ENT_XML1) . '"/></port></service>' . "\n</definitions>\n";
    return $x;
}

function qln_request_scheme(): string
{
    $fwd = $_SERVER['HTTP_X_FORWARDED_PROTO'] ?? '';
    if ($fwd === 'https' || (!empty($_SERVER['HTTPS']) && $_SERVER['HTTPS'] !== 'off')) {
        return 'https';
    }
    return 'http';
}

// Address of the running script as the client reached it.
function qln_script_url(?string $script = null): string
{
    $host = $_SERVER['HTTP_HOST'] ?? ('127.0.0.1:' . ($_SERVER['SERVER_PORT'] ?? '80'));
    return qln_request_scheme() . '://' . $host . ($script ?? $_SERVER['SCRIPT_NAME']);
}

function qln_base_url(): string
{
    $host = $_SERVER['HTTP_HOST'] ?? ('127.0.0.1:' . ($_SERVER['SERVER_PORT'] ?? '80'));
    return qln_request_scheme() . '://' . $host . '/qln/';
}

function qln_soap_fault(string $code, string $text, int $status = 500): void
{
    http_response_code($status);
    header('Content-Type: text/xml; charset=utf-8');
    qln_log_set('fault', $text);
    echo '<?xml version="1.0" encoding="UTF-8"?>' . "\n"
        . '<SOAP-ENV:Envelope xmlns:SOAP-ENV="' . QLN_SOAP_ENV . '"><SOAP-ENV:Body><SOAP-ENV:Fault>'
        . '<faultcode>SOAP-ENV:' . $code . '</faultcode><faultstring>' . htmlspecialchars($text, ENT_XML1) . '</faultstring>'
        . "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

function qln_wsdl_file(array $svc): string
{
    $text = qln_wsdl($svc, 'http://127.0.0.1/qln/');
    $file = qln_data_dir() . '/tmp/' . $svc['name'] . '-' . substr(sha1($text), 0, 12) . '.wsdl';
    if (!is_file($file)) {
        $tmp = $file . '.' . getmypid();
        file_put_contents($tmp, $text);
        rename($tmp, $file);
    }
    return $file;
}

function qln_soap_serve(array $svc, object $handler): void
{
    $method = $_SERVER['REQUEST_METHOD'] ?? 'GET';
    // Any GET answers the WSDL: "?wsdl" as usual, and the bare address for clients that take
    // the service address as their WSDL location.
    if ($method === 'GET' || $method === 'HEAD') {
        header('Content-Type: text/xml; charset=utf-8');
        $q = $_SERVER['QUERY_STRING'] ?? '';
        // The address keeps the service parameters but not the WSDL request itself.
        $q = preg_replace('/(^|&)wsdl(=[^&]*)?(?=&|$)/', '', $q);
        $q = trim((string)$q, '&');
        echo qln_wsdl($svc, qln_script_url() . ($q !== '' ? '?' . $q : ''));
        return;
    }
    if ($method !== 'POST') {
        qln_plain_error(405, 'method not allowed');
        return;
    }
    $length = (int)($_SERVER['CONTENT_LENGTH'] ?? 0);
    if ($length > 32 * 1024 * 1024) {
        qln_soap_fault('Client', 'Request too large');
        return;
    }
    $body = (string)file_get_contents('php://input');
    qln_log_set('bodySize', strlen($body));
    if (!preg_match('/<(?:[A-Za-z_][\w.-]*:)?Envelope\b[^>]*>.*?<(?:[A-Za-z_][\w.-]*:)?Body\b[^>]*>\s*<(?:([A-Za-z_][\w.-]*):)?([A-Za-z_][\w.-]*)\b/s', $body, $m)
        || strpos($body, QLN_SOAP_ENV) === false) {
        qln_soap_fault('Client', 'Malformed SOAP envelope');
        return;
    }
    $op = $m[2];
    qln_log_set('operation', $op);
    // The operation element must be in the service's namespace (RPC style). The declaration
    // is looked up by prefix in the whole envelope, which is where SOAP stacks put it.
    $prefix = $m[1];
    $declared = $prefix !== ''
        ? (preg_match('/\bxmlns:' . preg_quote($prefix, '/') . '\s*=\s*("([^"]*)"|\'([^\']*)\')/', $body, $nm) ? $nm : null)
        : (preg_match('/<' . preg_quote($op, '/') . '\b[^>]*\bxmlns\s*=\s*("([^"]*)"|\'([^\']*)\')/', $body, $nm) ? $nm : null);
    $opNs = $declared === null ? '' : ($declared[2] !== '' ? $declared[2] : ($declared[3] ?? ''));
    qln_log_set('operationNamespace', $opNs);
    $action = $_SERVER['HTTP_SOAPACTION'] ?? null;
    if ($action !== null) {
        $action = trim($action);
        if (strlen($action) >= 2 && $action[0] === '"' && substr($action, -1) === '"') {
            $action = substr($action, 1, -1);
        }
    }
    qln_log_set('soapAction', $action);
    if (!isset($svc['ops'][$op])) {
        qln_soap_fault('Client', "Unknown operation \"$op\" of {$svc['port']}");
        return;
    }
    if ($opNs !== $svc['ns']) {
        qln_soap_fault('Client', "Operation $op is in namespace \"$opNs\", expected \"{$svc['ns']}\"");
        return;
    }
    $expected = str_replace('%operationName%', $op, $svc['action']);
    if ($action !== $expected) {
        qln_soap_fault('Client', 'Wrong SOAPAction "' . ($action ?? '') . "\" for operation $op, expected \"$expected\"");
        return;
    }
    ini_set('soap.wsdl_cache_enabled', '0');
    $server = new SoapServer(qln_wsdl_file($svc), ['soap_version' => SOAP_1_1, 'encoding' => 'UTF-8',
        'cache_wsdl' => WSDL_CACHE_NONE, 'features' => SOAP_SINGLE_ELEMENT_ARRAYS]);
    $server->setObject($handler);
    ob_start();
    try {
        $server->handle($body);
    } catch (Throwable $e) {
        ob_end_clean();
        qln_soap_fault('Server', 'Internal error: ' . $e->getMessage());
        return;
    }
    ob_end_flush();
}
