"""Console tables, print and the CSV zip archive of the optimal power flow results."""

import zipfile

import numpy as np
import pytest

import pymivo as pm


def cells(text):
    return [[c.strip() for c in line.split("|")] for line in text.split("\n")]


def filled_results():
    # one bus, one branch, one generator, one battery, one shunt, no HVDC link or converter, two steps
    r = pm.OptimalPowerFlowResults(1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, np.array([0.0, 3600.0]))
    r.set_voltage_row(1, np.array([0.5 + 0.5j]))
    r.set_sbus_row(1, np.array([10.0 - 5.0j]))
    r.set_sf_row(1, np.array([30.0 + 1.0j]))
    r.set_loading_row(1, np.array([0.8]))
    r.set_generator_power_row(1, np.array([12.5]))
    r.set_generator_producing_row(1, np.array([1], dtype=np.uint64))
    r.set_battery_energy_row(1, np.array([7.25]))
    r.set_shunt_like_reactive_power_row(1, np.array([-3.0]))
    return r


def test_tables_hold_the_formatted_cells():
    r = filled_results()
    assert isinstance(r.get_buses_table(1), str)
    assert cells(r.get_buses_table(1)) == [["Bus", "Voltage (p.u.)", "Angle (deg)", "P (MW)", "Q (MVAr)"],
                                           ["0", "0.707107", "45.000000", "10.000000", "-5.000000"]]
    branch = cells(r.get_branches_table(1))
    assert branch[0][5] == "Loading (%)" and branch[1][:2] == ["0", "30.000000"] and branch[1][5] == "80.000000"
    assert cells(r.get_generators_table(1))[1] == ["0", "12.500000", "0.000000", "0.000000", "0.000000",
                                                   "1", "0", "0", "0"]
    assert cells(r.get_batteries_table(1)) == [["Battery", "P (MW)", "E (MWh)", "Invested"],
                                               ["0", "0.000000", "7.250000", "0"]]
    assert cells(r.get_shunts_table(1))[1] == ["0", "-3.000000"]
    assert cells(r.get_hvdc_table(5)) == [["HVDC Link", "Pf (MW)", "Loading (%)"]]  # no links: header only
    assert cells(r.get_vsc_table(0)) == [["VSC", "Pf (MW)", "Loading (%)"]]
    assert "\x1b" not in r.get_buses_table(1)


def test_print_writes_the_seven_titled_tables(capfd):
    r = filled_results()
    r.print(1)
    out = capfd.readouterr().out
    titles = ["Buses:", "Branches:", "HVDC:", "VSC:", "Generators:", "Batteries:", "Shunts:"]
    positions = [out.index("\n" + t + "\n") for t in titles]
    assert positions == sorted(positions)
    assert r.get_buses_table(1) in out and r.get_shunts_table(1) in out
    assert out.endswith(r.get_shunts_table(1) + "\n")


def test_print_past_the_last_step_raises_after_the_bus_title(capfd):
    r = filled_results()
    with pytest.raises(IndexError, match="Mat::operator\\(\\): index out of bounds"):
        r.print(2)
    assert capfd.readouterr().out == "\nBuses:\n"
    with pytest.raises(IndexError):
        r.get_generators_table(2)


def archive_grid():
    grid = pm.MultiCircuit(2, "archive")
    b0 = pm.Bus(2, "B0", idtag="bus,zero", is_slack=True)
    b1 = pm.Bus(2, "B1", idtag="b1")
    grid.add_bus(b0)
    grid.add_bus(b1)
    grid.add_line(pm.Line(2, "L01", idtag="l01", bus_from=b0, bus_to=b1, r=0.01, x=0.1, rate=100.0))
    grid.add_generator(pm.Generator(2, b0, "G0", idtag="g0", Pmax=80.0, Cost=10.0))
    grid.add_load(pm.Load(2, b1, "L1", idtag="ld1", P=50.0))
    return grid


def test_export_csv_zip_entries_and_texts(tmp_path):
    grid = archive_grid()
    res = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions())
    path = tmp_path / "new" / "dir" / "opf.zip"
    res.export_csv_zip(str(path), grid)
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        text = {n: z.read(n).decode() for n in names}
    results = [n for n in names if n.startswith("results/")]
    assert results[:7] == ["results/bus_voltage_r.csv", "results/bus_voltage_i.csv", "results/bus_sbus_r.csv",
                           "results/bus_sbus_i.csv", "results/bus_shadow_prices.csv", "results/branch_sf_r.csv",
                           "results/branch_sf_i.csv"]
    assert results[-3:] == ["results/system_energy_cost.csv", "results/system_total_energy_cost.csv",
                            "results/converged.csv"]
    assert not any(n.startswith("results/hvdc") or n.startswith("results/vsc") or
                   n.startswith("results/battery") or n.startswith("results/fluid") for n in names)
    assert not any(n.startswith("reports/") for n in names)
    assert names[len(results):] == ["metadata/" + m + ".csv" for m in (
        "buses", "branches", "hvdc", "vsc", "generators", "batteries", "load_like", "shunt_like", "fuels",
        "emissions", "technologies")]
    assert text["results/bus_shadow_prices.csv"].split("\n")[0] == 'time,"bus,zero",b1'
    assert text["results/generator_producing.csv"] == "time,g0\n0,0\n3600,0\n"  # no commitment: status 0
    assert text["results/generator_power.csv"] == "time,g0\n0,50\n3600,50\n"
    assert text["results/system_energy_cost.csv"].startswith("time,system_energy_cost\n")
    assert text["results/converged.csv"] == "time,converged\n0,1\n3600,1\n"
    assert text["metadata/hvdc.csv"] == "idtag,name,device_type,bus_from_idtag,bus_from_name,bus_to_idtag,bus_to_name\n"
    assert text["metadata/load_like.csv"].split("\n")[1].startswith("ld1,L1,")
    assert text["metadata/branches.csv"].split("\n")[1].endswith(",100,100")


def test_export_csv_zip_refuses_a_grid_that_does_not_match(tmp_path):
    grid = archive_grid()
    res = pm.optimal_power_flow(grid, pm.OptimalPowerFlowOptions())
    grid.add_generator(pm.Generator(2, grid.buses[1], "G1"))
    path = tmp_path / "missing" / "opf.zip"
    with pytest.raises(RuntimeError, match="^Result column count does not match the metadata headers$"):
        res.export_csv_zip(str(path), grid)
    assert not (tmp_path / "missing").exists()
    short = pm.OptimalPowerFlowResults(2, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, np.arange(3.0))
    short.generator_power = np.zeros((2, 1))
    with pytest.raises(RuntimeError, match="^Result row count does not match the row index array$"):
        short.export_csv_zip(str(path), archive_grid())
    with pytest.raises(TypeError):
        res.export_csv_zip(str(path), None)
