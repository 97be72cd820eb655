<?php
// The login service LoginServerPort: authorisation, user details, screens and sessions.
declare(strict_types=1);
require_once __DIR__ . '/soap.php';

function qln_login_service(): array
{
    $s = 'xsd:string';
    return [
        'name' => 'SOAP_Login_Server',
        'ns' => 'urn:SOAP_Login_Server',
        'typesNs' => 'urn:LoginServer',
        'action' => 'urn:SOAP_Login_Server#soap_login_server#%operationName%',
        'port' => 'LoginServerPort',
        'types' => ['LocString' => ['Id' => $s, 'Value' => $s]],
        'arrays' => ['LocStrings' => 'types:LocString'],
        'ops' => [
            'CheckScreenRights' => ['in' => ['APP_ID' => $s, 'SCR_ID' => $s, 'U_ID' => $s, 'pwd' => $s, 'lang' => $s],
                'out' => ['return' => $s]],
            'UserAuthorize' => ['in' => ['U_ID' => $s, 'pwd' => $s],
                'out' => ['return' => $s, 'language' => $s, 'Company' => $s, 'LogoPath' => $s, 'User' => $s, 'ServiceParams' => $s]],
            'GetUserInfo' => ['in' => ['U_ID' => $s],
                'out' => ['return' => $s, 'language' => $s, 'Company' => $s, 'LogoPath' => $s, 'User' => $s]],
            'GetLoginMessage' => ['in' => ['U_ID' => $s, 'pwd' => $s, 'lang' => $s],
                'out' => ['return' => $s, 'error' => $s, 'FirstLogin' => 'xsd:boolean', 'IsAdmin' => 'xsd:boolean']],
            'listScreens' => ['in' => ['U_ID' => $s], 'out' => ['return' => $s]],
            'InitSession' => ['in' => ['U_ID' => $s, 'PASSWORD' => $s, 'lang' => $s], 'out' => ['return' => $s, 'error' => $s]],
            'CloseSession' => ['in' => ['SID' => $s, 'U_ID' => $s, 'PASSWORD' => $s, 'lang' => $s], 'out' => ['return' => $s]],
            'getLocalization' => ['in' => ['LANG' => $s], 'out' => ['return' => 'types:LocStrings']],
        ],
    ];
}

// Refusals are ordinary answers carrying a Base64 text; this carries one up to the operation.
final class QlnRefusal extends Exception
{
}

final class LoginService
{
    private function b64arg(string $name, $value): ?string
    {
        $value = $value === null ? null : (string)$value;
        $decoded = unb64($value);
        qln_log_arg($name, $value, $decoded ?? '<not Base64>');
        return $decoded;
    }

    // The digest is a password equivalent: the log says only what form it had.
    private function passwordArg(string $name, $value, ?string $login): ?string
    {
        $value = $value === null ? null : (string)$value;
        $digest = unb64($value);
        if ($digest === null) {
            $form = '[not-base64]';
        } elseif (preg_match('/^[0-9A-F]{32}$/', $digest)) {
            $u = ($login === null || $login === '') ? null : qln_query_one('SELECT pwd_hash FROM users WHERE login = ?', [$login]);
            $form = ($u !== null && qln_password_matches($u['pwd_hash'], $digest)) ? '[md5-upper-hex:match]' : '[md5-upper-hex:mismatch]';
        } elseif (preg_match('/^[0-9a-fA-F]{32}$/', $digest)) {
            $form = '[md5-lower-hex]';
        } else {
            $form = '[not-md5]';
        }
        qln_log_arg($name, '[hidden]', $form);
        return $digest;
    }

    private function plainArg(string $name, $value): string
    {
        $value = $value === null ? '' : (string)$value;
        qln_log_arg($name, $value, $value);
        return $value;
    }

    private function refuse(string $lang, string $id, string ...$args): void
    {
        throw new QlnRefusal(qln_msg($lang, $id, ...$args));
    }

    // The database named by DB_KEY in the service address.
    private function dbKey(string $lang): string
    {
        $key = (string)($_GET['DB_KEY'] ?? '');
        if ($key === '') {
            $this->refuse($lang, 'no_dbkey');
        }
        $row = qln_db_key_from_query();
        if ($row === null) {
            $this->refuse($lang, 'bad_dbkey', $key);
        }
        return $row['db_key'];
    }

    // The user must be allowed into the database named by DB_KEY.
    private function requireAccess(array $u, string $lang): string
    {
        $key = $this->dbKey($lang);
        if (qln_query_one('SELECT 1 AS ok FROM user_db_keys WHERE login = ? AND db_key = ?', [$u['login'], $key]) === null) {
            $this->refuse($lang, 'no_access');
        }
        return $key;
    }

    private function user(?string $login, string $lang): array
    {
        $u = ($login === null || $login === '') ? null : qln_query_one('SELECT * FROM users WHERE login = ?', [$login]);
        if ($u === null) {
            $this->refuse($lang, 'bad_login');
        }
        return $u;
    }

    // Login name and password digest as the client sends them: upper-case name, 32 upper-case
    // hexadecimal digits (both Base64); anything else is refused like a wrong password.
    private function authenticate(?string $login, ?string $digest, string $lang): array
    {
        $u = ($login === null || $login === '') ? null : qln_query_one('SELECT * FROM users WHERE login = ?', [$login]);
        $lang = $u ? qln_lang_or_default($lang !== '' ? $lang : $u['lang']) : $lang;
        if ($u === null || $digest === null || !preg_match('/^[0-9A-F]{32}$/', $digest)
            || !qln_password_matches($u['pwd_hash'], $digest)) {
            $this->refuse(qln_lang_or_default($lang), 'bad_login');
        }
        $this->requireAccess($u, $lang);
        return $u;
    }

    private function userDetails(array $u): array
    {
        $c = qln_query_one('SELECT * FROM companies WHERE id = ?', [$u['company_id']]);
        return [
            'language' => $u['lang'],
            'Company' => b64($c['name'] ?? ''),
            'LogoPath' => $c['logo_path'] ?? '',
            'User' => b64($u['display_name']),
        ];
    }

    public function CheckScreenRights($APP_ID, $SCR_ID, $U_ID, $pwd, $lang)
    {
        $app = $this->b64arg('APP_ID', $APP_ID);
        $scr = $this->b64arg('SCR_ID', $SCR_ID);
        $login = $this->b64arg('U_ID', $U_ID);
        $digest = $this->passwordArg('pwd', $pwd, $login);
        $lang = qln_lang_or_default($this->plainArg('lang', $lang));
        try {
            $u = $this->authenticate($login, $digest, $lang);
            if ($app === null || $scr === null) {
                $this->refuse($lang, 'bad_request');
            }
            $screen = qln_query_one('SELECT * FROM screens WHERE app_id = ? AND scr_id = ?', [$app, $scr]);
            if ($screen === null) {
                $this->refuse($lang, 'no_screen', $scr, $app);
            }
            if (!$u['is_admin'] && qln_query_one('SELECT 1 AS ok FROM rights WHERE login = ? AND app_id = ? AND scr_id = ?',
                    [$u['login'], $app, $scr]) === null) {
                $this->refuse($lang, 'no_right', $screen['name']);
            }
            return '';
        } catch (QlnRefusal $e) {
            return b64($e->getMessage());
        }
    }

    public function UserAuthorize($U_ID, $pwd)
    {
        $login = $this->b64arg('U_ID', $U_ID);
        $digest = $this->passwordArg('pwd', $pwd, $login);
        try {
            $u = $this->authenticate($login, $digest, '');
            $key = $this->dbKey($u['lang']);
            return ['return' => ''] + $this->userDetails($u) + ['ServiceParams' => 'DB_KEY=' . rawurlencode($key)];
        } catch (QlnRefusal $e) {
            return ['return' => b64($e->getMessage()), 'language' => '', 'Company' => '', 'LogoPath' => '',
                'User' => '', 'ServiceParams' => ''];
        }
    }

    public function GetUserInfo($U_ID)
    {
        $login = $this->b64arg('U_ID', $U_ID);
        try {
            $u = $this->user($login, 'eng');
            $this->requireAccess($u, $u['lang']);
            return ['return' => ''] + $this->userDetails($u);
        } catch (QlnRefusal $e) {
            return ['return' => b64($e->getMessage()), 'language' => '', 'Company' => '', 'LogoPath' => '', 'User' => ''];
        }
    }

    public function GetLoginMessage($U_ID, $pwd, $lang)
    {
        $login = $this->b64arg('U_ID', $U_ID);
        $digest = $this->passwordArg('pwd', $pwd, $login);
        $lang = qln_lang_or_default($this->plainArg('lang', $lang));
        try {
            $u = $this->authenticate($login, $digest, $lang);
            return ['return' => b64($u['login_message']), 'error' => '',
                'FirstLogin' => (bool)$u['first_login'], 'IsAdmin' => (bool)$u['is_admin']];
        } catch (QlnRefusal $e) {
            return ['return' => '', 'error' => b64($e->getMessage()), 'FirstLogin' => false, 'IsAdmin' => false];
        }
    }

    public function listScreens($U_ID)
    {
        $login = $this->b64arg('U_ID', $U_ID);
        try {
            $u = $this->user($login, 'eng');
            $this->requireAccess($u, $u['lang']);
        } catch (QlnRefusal $e) {
            return '';
        }
        $xml = '<?xml version="1.0" encoding="UTF-8"?>' . "\n<applications>\n";
        foreach (qln_query('SELECT * FROM applications ORDER BY position, id') as $app) {
            $xml .= '  <application NAME="' . b64($app['name']) . '" ID="' . b64($app['id']) . '">' . "\n";
            $screens = $u['is_admin']
                ? qln_query('SELECT * FROM screens WHERE app_id = ? ORDER BY position, scr_id', [$app['id']])
                : qln_query('SELECT s.* FROM screens s JOIN rights r ON r.app_id = s.app_id AND r.scr_id = s.scr_id
                             WHERE s.app_id = ? AND r.login = ? ORDER BY s.position, s.scr_id', [$app['id'], $u['login']]);
            foreach ($screens as $s) {
                $xml .= '    <screen ID="' . b64($s['scr_id']) . '" NAME="' . b64($s['name']) . '"/>' . "\n";
            }
            $xml .= "  </application>\n";
        }
        $xml .= "</applications>\n";
        return b64($xml);
    }

    public function InitSession($U_ID, $PASSWORD, $lang)
    {
        $login = $this->b64arg('U_ID', $U_ID);
        $digest = $this->passwordArg('PASSWORD', $PASSWORD, $login);
        $lang = qln_lang_or_default($this->plainArg('lang', $lang));
        try {
            $u = $this->authenticate($login, $digest, $lang);
            $sid = bin2hex(random_bytes(16));
            $now = time();
            qln_query('INSERT INTO sessions (sid, login, db_key, lang, created, expires) VALUES (?, ?, ?, ?, ?, ?)',
                [$sid, $u['login'], $this->dbKey($lang), $lang, $now,
                 $now + (int)qln_setting('session_lifetime', '1800')]);
            qln_log_set('session', $sid);
            return ['return' => $sid, 'error' => ''];
        } catch (QlnRefusal $e) {
            return ['return' => '', 'error' => b64($e->getMessage())];
        }
    }

    public function CloseSession($SID, $U_ID, $PASSWORD, $lang)
    {
        $sid = $this->plainArg('SID', $SID);
        $login = $this->b64arg('U_ID', $U_ID);
        $digest = $this->passwordArg('PASSWORD', $PASSWORD, $login);
        $lang = qln_lang_or_default($this->plainArg('lang', $lang));
        try {
            $u = $this->authenticate($login, $digest, $lang);
            $row = qln_query_one('SELECT * FROM sessions WHERE sid = ? AND login = ? AND closed = 0', [$sid, $u['login']]);
            if ($row === null) {
                $this->refuse($lang, 'bad_session');
            }
            qln_query('UPDATE sessions SET closed = 1 WHERE sid = ?', [$sid]);
            return '';
        } catch (QlnRefusal $e) {
            return b64($e->getMessage());
        }
    }

    public function getLocalization($LANG)
    {
        $lang = qln_lang_or_default($this->plainArg('LANG', $LANG));
        $list = [];
        foreach (qln_query("SELECT id, text FROM strings WHERE lang = ? AND id NOT LIKE 'srv.%'
                            ORDER BY CAST(id AS INTEGER), id", [$lang]) as $r) {
            $list[] = ['Id' => $r['id'], 'Value' => $r['text']];
        }
        return $list;
    }
}
