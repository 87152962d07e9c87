function mpc = script
%CASE  A case whose script holds comments, block comments, texts and continuations.
mpc.version = '2';
mpc.baseMVA = 100; % was mpc.baseMVA = 10;
%{
mpc.gen = [9 0 0 0 0 1 100 1 0 0];
  %{
  nested
  %}
%}
mpc.bus = [
	1	3	0	0	0	0	1	1.02	0	345	1	1.1	0.9; % ] here
	2	1	90	30	0	0	1	1	0	345 ...	a comment
		1	1.1	0.9;
];
note = 'it''s; mpc.gen = [1 0 0 0 0 1 100 1 0 0];';
x = mpc.bus'; y = [x' 'mpc.gen = [2];'];
z = "50%; mpc.bus = [3];";
mpc.gen = [1 50 0 300 -300 1 100 1 250 10];
mpc.branch = [1 2 0.01 0.1 0 250 250 250 0 0 1 -360 360];
mpc.dcline = [1 2 -1 10 10 0 0 1 1 0 10 -10 10 -10 10 0 0];
mpc.bus(:, [PD, QD]) = mpc.bus(:, [PD, QD]) / 1e3;
