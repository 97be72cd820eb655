-- Schema of the reference server's database; created on first start, then filled by seed.sql.
CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE languages (code TEXT PRIMARY KEY, name TEXT NOT NULL);
CREATE TABLE companies (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    logo_path TEXT NOT NULL DEFAULT ''           -- a file name under files/, fetched with getfile.php
);
CREATE TABLE users (
    login TEXT PRIMARY KEY,                      -- upper case, as the client sends it
    pwd_hash TEXT NOT NULL,                      -- salted SHA-256 of the MD5 digest the client sends
    lang TEXT NOT NULL REFERENCES languages(code),
    display_name TEXT NOT NULL,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    is_admin INTEGER NOT NULL DEFAULT 0,
    first_login INTEGER NOT NULL DEFAULT 0,
    login_message TEXT NOT NULL DEFAULT ''
);
CREATE TABLE db_keys (db_key TEXT PRIMARY KEY, title TEXT NOT NULL);
CREATE TABLE user_db_keys (
    login TEXT NOT NULL REFERENCES users(login),
    db_key TEXT NOT NULL REFERENCES db_keys(db_key),
    PRIMARY KEY (login, db_key)
);
CREATE TABLE applications (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE screens (
    app_id TEXT NOT NULL REFERENCES applications(id),
    scr_id TEXT NOT NULL,
    name TEXT NOT NULL,
    position INTEGER NOT NULL DEFAULT 0,
    page_html TEXT NOT NULL DEFAULT '',          -- body of the screen's web page (openwebpage.php)
    PRIMARY KEY (app_id, scr_id)
);
-- Per-screen rights; administrators may open every screen.
CREATE TABLE rights (
    login TEXT NOT NULL REFERENCES users(login),
    app_id TEXT NOT NULL,
    scr_id TEXT NOT NULL,
    PRIMARY KEY (login, app_id, scr_id)
);
CREATE TABLE sessions (
    sid TEXT PRIMARY KEY,
    login TEXT NOT NULL REFERENCES users(login),
    db_key TEXT NOT NULL DEFAULT '',
    lang TEXT NOT NULL DEFAULT 'eng',
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL,
    closed INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE strings (
    lang TEXT NOT NULL REFERENCES languages(code),
    id TEXT NOT NULL,
    text TEXT NOT NULL,
    PRIMARY KEY (lang, id)
);
-- Files offered by the plug-in service, refreshed from dist/ whenever a file changes.
CREATE TABLE dist_files (
    path TEXT PRIMARY KEY,                       -- relative to dist/
    size INTEGER NOT NULL,
    mtime INTEGER NOT NULL,
    crc INTEGER NOT NULL,                        -- CRC-32 of the content
    container_size INTEGER NOT NULL DEFAULT -1   -- size of the ".zip" container, -1 when not built
);
