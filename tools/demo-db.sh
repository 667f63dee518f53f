#!/usr/bin/env bash
# demo-db.sh - the local demo PostgreSQL server, kept between runs under .demo/pg
# of the project. Prints 'export PG...=...' lines for the running server.
#   tools/demo-db.sh start | stop | status
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir="$here/.demo/pg"
port=${DEMO_PGPORT:-54319}
user=trendor pass=trendor db=trendor_demo
os_user=postgres
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$bindir/initdb" ] || { echo "demo-db: initdb not found" >&2; exit 1; }
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u "$os_user" -- "$@"; else "$@"; fi; }

start() {
  if [ ! -d "$dir/data" ]; then
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown "$os_user": "$dir"
    printf '%s\n' "$pass" > "$dir/pwfile"; chmod 600 "$dir/pwfile"
    [ "$(id -u)" -eq 0 ] && chown "$os_user": "$dir/pwfile"
    as_owner "$bindir/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/pwfile" \
      --auth-local=scram-sha-256 --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/pwfile"
    printf "listen_addresses = '127.0.0.1'\nport = %s\nunix_socket_directories = '%s'\n" "$port" "$dir" >> "$dir/data/postgresql.conf"
  fi
  if ! as_owner "$bindir/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
  fi
  # The database is kept in the runtime's own character set with byte-order
  # collation: rows travel unconverted, and the server orders keys as the
  # runtime compares them.
  PGPASSWORD=$pass psql -X -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -tAc \
    "SELECT 1 FROM pg_database WHERE datname='$db'" | grep -q 1 \
    || PGPASSWORD=$pass psql -X -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres -c \
         "CREATE DATABASE $db TEMPLATE template0 ENCODING 'WIN1252' LC_COLLATE 'C' LC_CTYPE 'C'" >/dev/null
  demo_data
  cat <<EOT
export PGHOST='127.0.0.1'
export PGPORT='$port'
export PGUSER='$user'
export PGPASSWORD='$pass'
export PGDATABASE='$db'
EOT
}

# The demo tables, made once and left as they are afterwards: sales, with a
# key of two columns (region, invoice) and a few hundred rows computed from
# the invoice number; orders (five years of order lines) with its regions and
# products, for the statistics reports. Every run sees the same data.
demo_data() {
  PGPASSWORD=$pass psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$port" -U "$user" -d "$db" >/dev/null <<'SQL'
SET client_min_messages = warning;
CREATE TABLE IF NOT EXISTS sales (
  region   character(4) NOT NULL,
  invoice  integer NOT NULL,
  sold     date NOT NULL,
  product  character varying(20) NOT NULL,
  quantity integer NOT NULL,
  amount   numeric(10,2) NOT NULL,
  PRIMARY KEY (region, invoice)
);
INSERT INTO sales (region, invoice, sold, product, quantity, amount)
SELECT (ARRAY['NORT','SOUT','EAST','WEST'])[1 + i % 4],
       i,
       DATE '2024-01-01' + (i * 7) % 366,
       (ARRAY['Paper','Toner','Pens','Folders','Labels','Staplers'])[1 + (i * 5) % 6],
       1 + (i * 13) % 20,
       ((1 + (i * 13) % 20) * (2.5 + (i * 37) % 90 / 4.0))::numeric(10,2)
FROM generate_series(1, 360) AS i
ON CONFLICT (region, invoice) DO NOTHING;

-- What the statistics reports chart: the order lines of five years
-- (2020-2024, 120,000 lines, about 66 a day) by region and product. The key
-- (sold, line) orders them by date, so a date range is a key range. Amounts
-- follow the season, a yearly growth and a region's weight; every value is
-- computed from the line number, so every database holds the same rows.
CREATE TABLE IF NOT EXISTS regions (
  region   character(4) NOT NULL PRIMARY KEY,
  name     character varying(20) NOT NULL,
  weight   numeric(4,2) NOT NULL
);
INSERT INTO regions VALUES ('NORT', 'North', 1.10), ('SOUT', 'South', 0.90),
                           ('EAST', 'East', 1.00), ('WEST', 'West', 1.20)
ON CONFLICT (region) DO NOTHING;
CREATE TABLE IF NOT EXISTS products (
  product_id smallint NOT NULL PRIMARY KEY,
  name       character varying(20) NOT NULL,
  price      numeric(8,2) NOT NULL
);
INSERT INTO products VALUES (1, 'Paper', 4.50), (2, 'Toner', 39.90), (3, 'Pens', 1.20),
                            (4, 'Folders', 2.75), (5, 'Labels', 6.40), (6, 'Staplers', 12.30)
ON CONFLICT (product_id) DO NOTHING;
CREATE TABLE IF NOT EXISTS orders (
  sold       date NOT NULL,
  line       integer NOT NULL,
  region     character(4) NOT NULL,
  product_id smallint NOT NULL,
  quantity   integer NOT NULL,
  amount     numeric(12,2) NOT NULL,
  PRIMARY KEY (sold, line)
);
INSERT INTO orders (sold, line, region, product_id, quantity, amount)
SELECT o.sold, o.i, o.region, o.product_id, o.quantity,
       round((o.quantity * p.price * r.weight
             * (1 + 0.25 * sin(2 * pi() * (extract(month FROM o.sold) - 3) / 12))
             * (1 + 0.06 * (extract(year FROM o.sold) - 2020)))::numeric, 2)
FROM (SELECT i,
             DATE '2020-01-01' + ((i - 1) * 1827 / 120000) AS sold,
             (ARRAY['NORT','SOUT','EAST','WEST'])[1 + (i * 37 % 100) / 25] AS region,
             (1 + ((i / 7) * 5) % 6)::smallint AS product_id,
             1 + (i * 31) % 12 AS quantity
      FROM generate_series(1, 120000) AS i) AS o
JOIN products p ON p.product_id = o.product_id
JOIN regions r ON r.region = o.region
WHERE NOT EXISTS (SELECT 1 FROM orders);
ANALYZE orders;
SQL
}

case "${1:-}" in
  start) start ;;
  stop) [ -d "$dir/data" ] && as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true ;;
  status) as_owner "$bindir/pg_ctl" -D "$dir/data" status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
