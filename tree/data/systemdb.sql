-- Style rows ("../data/systemdb.db"); none are delivered.
create table cfgsystem (
  groupname text,
  paramname text,
  paramvalue text,
  encrypt integer
);
