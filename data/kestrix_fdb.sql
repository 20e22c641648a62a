-- The empty project database. Sizes match the export database: name 255, title 2000, url 1000.
-- entries and tmp_entries keep the same columns in the same order: the merge copies rows by position.

CREATE TABLE entries (
    id INTEGER,
    url VARCHAR(1000),
    title VARCHAR(2000),
    created_on TIMESTAMP
);

CREATE TABLE tmp_entries (
    id INTEGER,
    url VARCHAR(1000),
    title VARCHAR(2000),
    created_on TIMESTAMP
);

CREATE TABLE categories (
    id INTEGER,
    name VARCHAR(255),
    url VARCHAR(1000)
);

CREATE TABLE categories_entry (
    category_id INTEGER,
    url VARCHAR(1000)
);

CREATE TABLE comments (
    url VARCHAR(1000),
    comment BLOB SUB_TYPE TEXT
);

CREATE TABLE config (
    name VARCHAR(255),
    data BLOB SUB_TYPE TEXT
);

CREATE TABLE html (
    name VARCHAR(255),
    data BLOB SUB_TYPE TEXT
);

CREATE INDEX entries_url ON entries (url);
CREATE INDEX tmp_entries_url ON tmp_entries (url);
CREATE INDEX categories_url ON categories (url);
CREATE INDEX categories_entry_url ON categories_entry (url);
CREATE INDEX comments_url ON comments (url);

-- New ids are the largest id + 1.
CREATE DESCENDING INDEX entries_id_desc ON entries (id);
CREATE DESCENDING INDEX tmp_entries_id_desc ON tmp_entries (id);
