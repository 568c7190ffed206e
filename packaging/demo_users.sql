-- The demo user table that the default tolmara.ini points at.
CREATE TABLE users (
  username  TEXT PRIMARY KEY,
  password  TEXT,
  class     TEXT,
  reply     TEXT,
  challenge TEXT,
  mobile    INTEGER,
  ipaddr    TEXT,
  ipmask    TEXT
);
INSERT INTO users VALUES ('alice', 'alice-secret', 'staff', 'Enter the code sent to your phone', '4711',
                          13800138000, '10.1.2.3', '255.255.255.0');
INSERT INTO users VALUES ('bob', 'bob-password', 'guest', NULL, NULL, NULL, '10.1.2.4', '255.255.255.0');
INSERT INTO users VALUES ('o''brien', 'shamrock', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO users VALUES ('carol', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
