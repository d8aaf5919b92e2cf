-- Local settings of a fresh runnable tree ("../config/localdb.db").
-- Every key the program reads has a row: writing only updates existing rows.
-- Password values stay empty here.
create table cfgsystem (
  groupname text,
  paramname text,
  paramvalue text,
  unique (groupname, paramname)
);
create table cfgconnect (
  connname text,
  address text,
  port integer,
  netspeed integer,
  netdelayed integer,
  status integer,
  remark text
);
insert into cfgsystem values ('Email', 'Host', '');
insert into cfgsystem values ('Email', 'Port', '25');
insert into cfgsystem values ('Email', 'SendUser', '');
insert into cfgsystem values ('Email', 'Password', '');
insert into cfgsystem values ('Email', 'RecvUser', '');
insert into cfgsystem values ('Log', 'debug', '0');
insert into cfgsystem values ('Log', 'info', '1');
insert into cfgsystem values ('Log', 'error', '1');
insert into cfgsystem values ('Market', 'Host', '');
insert into cfgsystem values ('Market', 'Port', '');
insert into cfgsystem values ('Market', 'Broker', '');
insert into cfgsystem values ('Market', 'User', '');
insert into cfgsystem values ('Market', 'Password', '');
insert into cfgsystem values ('RiskRemind', 'Type', '1');
insert into cfgsystem values ('System', 'AutoLock', '0');
insert into cfgsystem values ('System', 'AutoLockTime', '10');
insert into cfgsystem values ('UserMenu', 'ShowAccount', '0');
insert into cfgsystem values ('UserMenu', 'ShowSett', '0');
insert into cfgsystem values ('UserMenu', 'ShowMsg', '0');
insert into cfgsystem values ('UserMenu', 'ShowInvPst', '0');
insert into cfgsystem values ('UserMenu', 'ShowBanOpen', '0');
insert into cfgsystem values ('UserMenu', 'ShowTdAcct', '0');
