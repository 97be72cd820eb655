-- Demo data. A password is given here as 'md5:' and the upper-case hexadecimal MD5 of the
-- password; the first start replaces it by a salted hash. Every demo password equals its login
-- in lower case (see server/README.md).
INSERT INTO settings VALUES
    ('session_lifetime', '1800'),          -- seconds a session of InitSession stays valid
    ('client_program', 'qlnwin'),          -- file under dist/win/ that describes the client
    ('client_setup', 'qlnwin-setup.sh'),   -- setup program under dist/win/
    ('client_build_date', '2026-12-01');   -- year-month-day; empty for no date

INSERT INTO languages VALUES ('eng', 'English'), ('rus', 'Русский');

INSERT INTO companies VALUES
    (1, 'Kestrune Demo Ltd.', 'logos/kestrune.gif'),
    (2, 'ООО «Северный ветер»', 'logos/severny.gif');

INSERT INTO users (login, pwd_hash, lang, display_name, company_id, is_admin, first_login, login_message) VALUES
    ('DEMO',  'md5:FE01CE2A7FBAC8FAFAED7C982A04E229', 'eng', 'Demo User', 1, 0, 0,
        'Welcome to the Quillon demo server. Maintenance is planned for Sunday, 06:00–08:00.'),
    ('ADMIN', 'md5:21232F297A57A5A743894A0E4A801FC3', 'eng', 'Administrator', 1, 1, 0, ''),
    ('IVAN',  'md5:2C42E5CF1CDBAFEA04ED267018EF1511', 'rus', 'Иван Петров', 2, 0, 1,
        'Добро пожаловать! Отчёты за декабрь уже доступны.'),
    ('OLGA',  'md5:E44D46E0BB9691CF448A9BB19391E8AB', 'rus', 'Ольга Смирнова', 2, 0, 0, '');

INSERT INTO db_keys VALUES ('demo', 'Demo database'), ('north', 'База «Север»');
INSERT INTO user_db_keys VALUES
    ('DEMO', 'demo'), ('ADMIN', 'demo'), ('ADMIN', 'north'), ('IVAN', 'demo'), ('IVAN', 'north'),
    ('OLGA', 'north');

-- DEMO is served by a plug-in package, WEB only by web pages, EMPTY has no screens. DEMO/4 is
-- for administrators only: the DEMO package opens it from its customer screen.
INSERT INTO applications VALUES
    ('DEMO', 'Demo Application', 1),
    ('WEB', 'Web Office – Büro', 2),
    ('EMPTY', 'Empty Application', 3);

INSERT INTO screens (app_id, scr_id, name, position, page_html) VALUES
    ('DEMO', '1', 'Customers', 1, '<p>The customer list of the demo application.</p>'),
    ('DEMO', '2', 'Orders', 2, '<p>Orders of the demo application.</p>'),
    ('DEMO', '3', 'Reports – Übersicht', 3, '<p>Reports of the demo application.</p>'),
    ('DEMO', '4', 'Audit log', 4, '<p>Changes made by the users of this database.</p>'),
    ('WEB', '10', 'Calendar', 1, '<p>The team calendar.</p>'),
    ('WEB', '11', 'Profile', 2, '<p>Your profile. <a href="{BASE}reloadui.php?saved=1#action:reloadUI">Save and reload the interface</a></p>'),
    ('WEB', '12', 'Справочник', 3, '<p>Справочник сотрудников.</p>');

INSERT INTO rights (login, app_id, scr_id) VALUES
    ('DEMO', 'DEMO', '1'), ('DEMO', 'DEMO', '2'), ('DEMO', 'DEMO', '3'),
    ('DEMO', 'WEB', '10'), ('DEMO', 'WEB', '11'),
    ('IVAN', 'DEMO', '1'), ('IVAN', 'WEB', '10'), ('IVAN', 'WEB', '11'), ('IVAN', 'WEB', '12'),
    ('OLGA', 'WEB', '12');
