% The reference values of tests/data/opf_phase_shifter_references.json (read by tests/python/test_opf_cases.py):
% the linear OPF of cases with phase shifters, by MATPOWER in Octave, and MATPOWER's DC power flow (rundcpf) at that
% dispatch with those angles. Costs as in rundcopf_references.m: c1 + 0.001*g (g the 0-based generator row) and c0.
% A fixed shift is the case's own (rundcopf). A shifter whose angle the OPF chooses within [lo, hi] rad is modelled
% for rundcopf as two units of cost 0 in place of the branch, at its ends, carrying its flow P (-P at the from bus,
% P at the to bus, |P| within the rating), tied to the angles by P - b (Va_f - Va_t) in [-b hi, -b lo] with
% b = 1 / (x tap) (user constraints A, l, u); its angle is then Va_f - Va_t - P / b. Each such optimum is checked
% against MIPS at tight tolerances (an interior point, which ends at a vertex only when the optimum is unique).
% Run from the repository root: ../shared/tools/mp_octave.sh tests/data/opf_phase_shifter_references.m
% (MATPOWER 8.1, GLPK).
define_constants;

function mpc = linear_costs(mpc)
  define_constants;
  gc = mpc.gencost; ng = size(gc, 1); n = gc(:, NCOST);
  c1 = zeros(ng, 1); c0 = zeros(ng, 1);
  for g = 1:ng
    if n(g) >= 1, c0(g) = gc(g, COST + n(g) - 1); end
    if n(g) >= 2, c1(g) = gc(g, COST + n(g) - 2); end
  end
  c1 = c1 + 0.001 * (0:ng-1)';
  mpc.gencost = [2 * ones(ng, 1), zeros(ng, 2), 2 * ones(ng, 1), c1, c0];
end

function k = branch_row(mpc, ft)
  define_constants;
  k = find(mpc.branch(:, F_BUS) == ft(1) & mpc.branch(:, T_BUS) == ft(2), 1);
end

% The OPF with the angles of the shifters in rows ks chosen within lims (one [lo hi] row per shifter).
function [r, tau] = opf_with_shifters(mpc, ks, lims, mpopt)
  define_constants;
  nb = size(mpc.bus, 1); ng = size(mpc.gen, 1); ns = numel(ks);
  A = sparse(2 * ns, nb + ng + 2 * ns); l = zeros(2 * ns, 1); u = zeros(2 * ns, 1);
  f = zeros(ns, 1); t = zeros(ns, 1); b = zeros(ns, 1);
  for s = 1:ns
    br = mpc.branch(ks(s), :);
    tap = br(TAP); if tap == 0, tap = 1; end
    b(s) = 1 / (br(BR_X) * tap);
    rate = br(RATE_A); if rate == 0, rate = 1e5; end
    mpc.branch(ks(s), BR_STATUS) = 0;
    g = zeros(2, size(mpc.gen, 2));
    g(:, GEN_BUS) = [br(F_BUS); br(T_BUS)]; g(:, VG) = 1; g(:, MBASE) = mpc.baseMVA; g(:, GEN_STATUS) = 1;
    g(:, PMAX) = rate; g(:, PMIN) = -rate;
    mpc.gen = [mpc.gen; g];
    mpc.gencost = [mpc.gencost; 2 0 0 2 0 0; 2 0 0 2 0 0];
    f(s) = find(mpc.bus(:, BUS_I) == br(F_BUS)); t(s) = find(mpc.bus(:, BUS_I) == br(T_BUS));
    cf = nb + ng + 2 * s - 1; ct = cf + 1;  % the columns of Pg (p.u.) of the two units
    A(2 * s - 1, cf) = 1; A(2 * s - 1, ct) = 1;
    A(2 * s, ct) = 1; A(2 * s, f(s)) = -b(s); A(2 * s, t(s)) = b(s);
    l(2 * s, 1) = -b(s) * lims(s, 2); u(2 * s, 1) = -b(s) * lims(s, 1);
  end
  mpc.A = A; mpc.l = l; mpc.u = u;
  r = rundcopf(mpc, mpopt);
  if ~r.success, error('the OPF does not solve'); end
  tau = zeros(1, ns);
  for s = 1:ns
    P = r.gen(ng + 2 * s, PG) / mpc.baseMVA;
    tau(s) = (r.bus(f(s), VA) - r.bus(t(s), VA)) * pi / 180 - P / b(s);
  end
  r.gen = r.gen(1:ng, :);
end

here = fileparts(mfilename('fullpath'));  % tests/data
mpopt = mpoption('verbose', 0, 'out.all', 0, 'opf.dc.solver', 'GLPK', 'opf.ignore_angle_lim', 1);
mips = mpoption(mpopt, 'opf.dc.solver', 'MIPS', 'mips.gradtol', 1e-12, 'mips.comptol', 1e-12, ...
                'mips.costtol', 1e-12, 'mips.feastol', 1e-12, 'mips.max_it', 500);
% key, case, {[from to RATE_A]}, {[from to SHIFT (deg)]}, limits of the angles (rad), one row per phase shifter in
% row order, NaN NaN for a fixed one ([] when all are fixed)
CASES = {
  'case9 fixed', 'case9', {}, {[4 5 -6]}, [];
  'case9 6-7 at 100 MW, (-0.5, 0.5)', 'case9', {[6 7 100]}, {[4 5 -6]}, [-0.5 0.5];
  'case9 6-7 at 100 MW, (-0.5, 0.1)', 'case9', {[6 7 100]}, {[4 5 -6]}, [-0.5 0.1];
  'case9 6-7 at 100 MW, (-0.05, 0.5)', 'case9', {[6 7 100]}, {[4 5 -6]}, [-0.05 0.5];
  'case9 5-6 at 100 MW, (-0.5, 0.5)', 'case9', {[5 6 100]}, {[4 5 -6]}, [-0.5 0.5];
  'case9 5-6 at 100 MW, (-0.5, 0.1)', 'case9', {[5 6 100]}, {[4 5 -6]}, [-0.5 0.1];
  'case9 5-6 at 100 MW, (-0.05, 0.5)', 'case9', {[5 6 100]}, {[4 5 -6]}, [-0.05 0.5];
  'case14_shift fixed', [here '/case14_shift.m'], {}, {}, [];
  'case14_shift 5-6 chosen', [here '/case14_shift.m'], {}, {}, [NaN NaN; -0.1 0.1];
};
out = struct();
for c = 1:size(CASES, 1)
  [key, name, rates, shifts, lims] = CASES{c, :};
  mpc = linear_costs(loadcase(name));
  for j = 1:numel(rates)
    mpc.branch(branch_row(mpc, rates{j}(1:2)), RATE_A) = rates{j}(3);
  end
  for j = 1:numel(shifts)
    mpc.branch(branch_row(mpc, shifts{j}(1:2)), SHIFT) = shifts{j}(3);
  end
  ks = find(mpc.branch(:, SHIFT) ~= 0)';  % the phase shifters, in row order
  tau = mpc.branch(ks, SHIFT)' * pi / 180;
  if isempty(lims)
    r = rundcopf(mpc, mpopt);
    if ~r.success, error('%s does not solve', key); end
  else
    chosen = ~isnan(lims(:, 1))';
    [r, tau(chosen)] = opf_with_shifters(mpc, ks(chosen), lims(chosen, :), mpopt);
    [r2, tau2] = opf_with_shifters(mpc, ks(chosen), lims(chosen, :), mips);
    fprintf(2, '%s: f %.10f (MIPS %.10f) |dPG| %.3g |dtau| %.3g tau %s\n', key, r.f, r2.f, ...
            max(abs(r.gen(:, PG) - r2.gen(:, PG))), max(abs(tau(chosen) - tau2)), mat2str(tau, 10));
  end
  % MATPOWER's DC power flow at that dispatch with those angles
  pf = mpc;
  pf.gen(:, PG) = r.gen(:, PG);
  pf.branch(ks, SHIFT) = tau' * 180 / pi;
  p = rundcpf(pf, mpopt);
  if ~p.success, error('%s: the power flow does not solve', key); end
  % the same flows as the OPF's (the shifters' own through their two units)
  others = setdiff(1:size(mpc.branch, 1), ks);
  fprintf(2, '%s: |PF(opf) - PF(pf)| %.3g\n', key, max(abs(p.branch(others, PF) - r.branch(others, PF))));
  out.(matlab.lang.makeValidName(key)) = struct('key', key, 'f', r.f, 'PG', r.gen(:, PG)', 'shifters', ks, ...
                                                 'tau', tau, 'PF', p.branch(:, PF)');
end
fid = fopen([here '/opf_phase_shifter_references.json'], 'w');
fprintf(fid, '%s\n', jsonencode(out));
fclose(fid);
