-- The demo user table that the default tolmara.ini points at, in SQL that
-- SQLite, MariaDB and PostgreSQL all read (BIGINT: a phone number needs 64 bits).
CREATE TABLE users (
  username  VARCHAR(64) PRIMARY KEY,
  password  VARCHAR(255),
  class     VARCHAR(64),
  reply     VARCHAR(255),
  challenge VARCHAR(64),
  mobile    BIGINT,
  ipaddr    VARCHAR(15),
  ipmask    VARCHAR(15)
);
INSERT INTO users VALUES ('alice', 'alice-secret', 'staff', 'Enter the code sent to your phone', '4711',
                          13800138000, '10.1.2.3', '255.255.255.0');
INSERT INTO users VALUES ('bob', 'bob-password', 'guest', NULL, NULL, NULL, '10.1.2.4', '255.255.255.0');
INSERT INTO users VALUES ('o''brien', 'shamrock', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO users VALUES ('carol', NULL, NULL, NULL, NULL, NULL, NULL, NULL);
