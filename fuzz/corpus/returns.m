function mpc = returns
%CASE  A case with a branch from a bus to itself, statuses MATPOWER reads by sign, a check that control flow
% decides and a return that leaves the rest unread.
mpc.version = '2';
mpc.baseMVA = 100;
mpc.bus = [
	1	3	0	0	0	0	1	1.02	0	345	1	1.1	0.9;
	2	2	0	0	0	0	1	1	0	345	1	1.1	0.9;
	3	1	90	30	0	0	1	1	0	345	1	1.1	0.9;
];
mpc.gen = [
	1	0	0	+Inf	-Inf	1.02	100	1	250	10;
	2	150	0	300	-300	1	100	0.5	300	10;
];
mpc.branch = [
	1	2	0.01	0.1	0	250	250	250	0	0	-1	-360	360;
	2	3	0.01	0.1	0	250	250	250	0	0	0.5	-360	360;
	3	3	0.02	0.2	0.4	250	250	250	0.95	10	1	-360	360;
];
if nargin > 5
	error('returns: no arguments');
end
return;
mpc.baseMVA = 10;
