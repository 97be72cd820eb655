<?php
// The SOAP service of a demo application (<APP>/soap/<app>.php): a few operations that the
// sample plug-ins and the tests call - customers, an echo, the server time, and a slow call for
// work on a worker thread.
declare(strict_types=1);
require_once __DIR__ . '/soap.php';

function qln_app_service(string $appId): array
{
    $s = 'xsd:string';
    $i = 'xsd:int';
    $name = 'SOAP_' . ucfirst(strtolower($appId)) . '_Server';
    return [
        'name' => $name,
        'ns' => 'urn:' . $name,
        'typesNs' => 'urn:' . ucfirst(strtolower($appId)) . 'Server',
        'action' => 'urn:' . $name . '#' . strtolower($name) . '#%operationName%',
        'port' => ucfirst(strtolower($appId)) . 'ServerPort',
        'types' => ['Customer' => ['Id' => $i, 'Name' => $s, 'City' => $s, 'Balance' => 'xsd:double']],
        'arrays' => ['CustomerList' => 'types:Customer'],
        'ops' => [
            'GetServerTime' => ['in' => [], 'out' => ['return' => $s]],
            'Echo' => ['in' => ['text' => $s], 'out' => ['return' => $s]],
            'SlowEcho' => ['in' => ['text' => $s, 'milliseconds' => $i], 'out' => ['return' => $s]],
            'ListCustomers' => ['in' => ['U_ID' => $s, 'pwd' => $s, 'filter' => $s],
                'out' => ['return' => 'types:CustomerList', 'error' => $s]],
        ],
    ];
}

final class AppService
{
    public function GetServerTime()
    {
        return gmdate('Y-m-d\TH:i:s\Z');
    }

    public function Echo($text)
    {
        qln_log_arg('text', (string)$text, (string)$text);
        return (string)$text;
    }

    // Waits at most ten seconds, so that a test can watch a call in progress: while it waits,
    // the file tmp/running-<text> exists in the data folder (text reduced to letters and digits).
    public function SlowEcho($text, $milliseconds)
    {
        $text = (string)$text;
        qln_log_arg('text', $text, $text);
        qln_log_arg('milliseconds', (int)$milliseconds, (int)$milliseconds);
        $marker = qln_data_dir() . '/tmp/running-' . substr(preg_replace('/[^A-Za-z0-9]/', '', $text), 0, 64);
        touch($marker);
        try {
            usleep(max(0, min(10000, (int)$milliseconds)) * 1000);
        } finally {
            @unlink($marker);
        }
        return $text;
    }

    // U_ID and pwd as the login service takes them; filter (Base64) matches names and cities.
    public function ListCustomers($U_ID, $pwd, $filter)
    {
        $login = unb64((string)$U_ID);
        $digest = unb64((string)$pwd);
        $f = unb64((string)$filter) ?? '';
        qln_log_arg('U_ID', (string)$U_ID, $login ?? '<not Base64>');
        qln_log_arg('pwd', '[hidden]', '[hidden]');
        qln_log_arg('filter', (string)$filter, $f);
        $u = $login ? qln_query_one('SELECT * FROM users WHERE login = ?', [$login]) : null;
        if ($u === null || $digest === null || !qln_password_matches($u['pwd_hash'], $digest)) {
            return ['return' => [], 'error' => b64(qln_msg('eng', 'bad_login'))];
        }
        $all = [
            [1, 'Kestrune Demo Ltd.', 'London', 1250.5],
            [2, 'Müller & Söhne', 'München', -320.0],
            [3, 'ООО «Северный ветер»', 'Мурманск', 0.0],
            [4, 'Café Olé', 'Sevilla', 78.25],
            [5, 'Nordlicht AB', 'Göteborg', 5400.0],
        ];
        $list = [];
        foreach ($all as [$id, $name, $city, $balance]) {
            // Case is ignored in every script, not only in Latin letters.
            if ($f === '' || preg_match('/' . preg_quote($f, '/') . '/iu', $name . ' ' . $city) === 1) {
                $list[] = ['Id' => $id, 'Name' => b64($name), 'City' => b64($city), 'Balance' => $balance];
            }
        }
        return ['return' => $list, 'error' => ''];
    }
}
