% The reference values of tests/data/rundcopf_references.json (read by tests/python/test_opf_cases.py): MATPOWER
% rundcopf on each case as written (taps, shifts, GS), linear costs c1 + 0.001*g (g the 0-based generator row) and c0
% on both sides, GLPK, no angle-difference limits; MIPS at tight tolerances as a check of the vertex (printed).
% Run from the repository root in Octave with MATPOWER 8.1 on the path.
define_constants;
here = pwd;
names = {'case14', 'case57', 'case118', 'case300', 'case89pegase', 'case1354pegase', [here '/tests/data/case14_shift.m']};
keys = {'case14', 'case57', 'case118', 'case300', 'case89pegase', 'case1354pegase', 'case14_shift'};
mpopt = mpoption('verbose', 0, 'out.all', 0, 'opf.dc.solver', 'GLPK', 'opf.ignore_angle_lim', 1);
out = struct();
for i = 1:numel(names)
  mpc = loadcase(names{i});
  gc = mpc.gencost;
  ng = size(gc, 1);
  n = gc(:, NCOST);
  c1 = zeros(ng, 1); c0 = zeros(ng, 1);
  for g = 1:ng
    if n(g) >= 1, c0(g) = gc(g, COST + n(g) - 1); end
    if n(g) >= 2, c1(g) = gc(g, COST + n(g) - 2); end
  end
  c1 = c1 + 0.001 * (0:ng-1)';
  mpc.gencost = [2 * ones(ng, 1), zeros(ng, 2), 2 * ones(ng, 1), c1, c0];
  r = rundcopf(mpc, mpopt);
  if ~r.success, error('%s does not solve', keys{i}); end
  % the same with MIPS at tight tolerances, as a check of the vertex
  opt2 = mpoption(mpopt, 'opf.dc.solver', 'MIPS', 'mips.gradtol', 1e-12, 'mips.comptol', 1e-12, 'mips.costtol', 1e-12, 'mips.feastol', 1e-12, 'mips.max_it', 500);
  r2 = rundcopf(mpc, opt2);
  fprintf(2, '%s: f %.10f (MIPS %.10f) |dPG| %.3g |dPF| %.3g nbind %d\n', keys{i}, r.f, r2.f, max(abs(r.gen(:,PG)-r2.gen(:,PG))), max(abs(r.branch(:,PF)-r2.branch(:,PF))), sum(abs(r.branch(:,MU_SF))+abs(r.branch(:,MU_ST)) > 1e-6));
  s = struct('f', r.f, 'PG', r.gen(:, PG)', 'PF', r.branch(:, PF)');
  out.(keys{i}) = s;
end
fid = fopen([here '/tests/data/rundcopf_references.json'], 'w');
fprintf(fid, '%s\n', jsonencode(out));
fclose(fid);
