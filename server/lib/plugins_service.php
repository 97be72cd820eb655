<?php
// The plug-in service PluginsServerPort: which files a user should have, with size and CRC-32,
// and the client program's checksum, build date and setup file.
declare(strict_types=1);
require_once __DIR__ . '/soap.php';
require_once __DIR__ . '/files.php';

function qln_plugins_service(): array
{
    $s = 'xsd:string';
    $i = 'xsd:int';
    return [
        'name' => 'SOAP_Plugins_Server',
        'ns' => 'urn:SOAP_Plugins_Server',
        'typesNs' => 'urn:PluginsServer',
        'action' => 'urn:SOAP_Plugins_Server#soap_plugins_server#%operationName%',
        'port' => 'PluginsServerPort',
        'types' => [
            'PluginInfo' => ['source' => $s, 'dest' => $s, 'm_crcHigh' => $i, 'm_crcLow' => $i, 'm_size' => $i],
            'CDownloadInfo' => ['m_crcHigh' => $i, 'm_crcLow' => $i, 'm_size' => $i],
            'CExDownloadInfo' => ['year' => $i, 'month' => $i, 'day' => $i],
        ],
        'arrays' => ['PluginsList' => 'types:PluginInfo'],
        'ops' => [
            'plf_getClientFileInfo' => ['in' => ['path' => $s, 'builddate' => 'types:CExDownloadInfo'],
                'out' => ['return' => 'types:CDownloadInfo', 'builddate' => 'types:CExDownloadInfo', 'setup_filename' => $s]],
            'plf_getFileInfo' => ['in' => ['path' => $s, 'realfile' => $s], 'out' => ['return' => 'types:CDownloadInfo']],
            'plf_getPlugins' => ['in' => ['lang' => $s], 'out' => ['return' => 'types:PluginsList']],
        ],
    ];
}

final class PluginsService
{
    // What a path under dist/ stands for: a plain file, or the ".zip" container of one.
    private function describe(?string $path): array
    {
        $none = ['m_crcHigh' => 0, 'm_crcLow' => 0, 'm_size' => 0];
        if ($path === null || $path === '') {
            return $none;
        }
        $file = qln_dist_resolve($path);
        if ($file === null) {
            return $none;
        }
        if (is_file($file)) {
            $info = qln_dist_info($file, false);
            return qln_crc_halves($info['crc']) + ['m_size' => min($info['size'], 0x7FFFFFFF)];
        }
        if (substr($file, -4) === '.zip' && is_file(substr($file, 0, -4))) {
            $info = qln_dist_info(substr($file, 0, -4), true);
            return qln_crc_halves($info['crc']) + ['m_size' => min($info['container_size'], 0x7FFFFFFF)];
        }
        return $none;
    }

    public function plf_getClientFileInfo($path, $builddate)
    {
        $decoded = unb64($path === null ? null : (string)$path);
        qln_log_arg('path', (string)$path, $decoded ?? '<not Base64>');
        qln_log_arg('builddate', $builddate);
        $date = ['year' => 0, 'month' => 0, 'day' => 0];
        if (preg_match('/^(\d{4})-(\d{2})-(\d{2})$/', qln_setting('client_build_date'), $m)) {
            $date = ['year' => (int)$m[1], 'month' => (int)$m[2], 'day' => (int)$m[3]];
        }
        return [
            'return' => $this->describe($decoded),
            'builddate' => $date,
            'setup_filename' => b64(qln_setting('client_setup', 'qlnwin-setup.sh')),
        ];
    }

    public function plf_getFileInfo($path, $realfile)
    {
        $decoded = unb64($path === null ? null : (string)$path);
        qln_log_arg('path', (string)$path, $decoded ?? '<not Base64>');
        qln_log_arg('realfile', (string)$realfile, (string)$realfile);
        return $this->describe($decoded);
    }

    public function plf_getPlugins($lang)
    {
        $lang = (string)$lang;
        qln_log_arg('lang', $lang, $lang);
        $list = [];
        foreach (qln_plugin_entries(qln_lang_or_default($lang)) as $e) {
            $list[] = ['source' => b64($e['source']), 'dest' => b64($e['dest'])]
                + qln_crc_halves($e['crc']) + ['m_size' => min($e['size'], 0x7FFFFFFF)];
        }
        return $list;
    }
}
